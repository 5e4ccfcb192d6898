#!/usr/bin/env python3
"""Checks the layout-keeping save's judge on edits whose outcome is known.

    python3 bench/writer/judge_selfcheck.py BUILD_DIR OUT_DIR FILE.pdf...

For each file, a word shown by one string of a text operator is written backwards in the page's
content stream itself (qpdf's QDF form, every other byte kept): the edit done right, which the
judge must pass (ok, or shifted where poppler sets the glyphs after it a fraction of a pixel over). Three more copies carry the same edit and one planted fault each:
  blanked   the next string drawn is blanked (its glyphs drawn as spaces), as kana vanish
            from an edited pLaTeX line: the judge must call the page damaged;
  kerned    a kerning number of a later text array grows, as when a page set anew loses its
            kerning: damaged;
  nudged    a later text position moves by 0.3 pt, under half a pixel at 100 dpi (on pages whose
            text no matrix scales): the judge may
            call the page shifted, never damaged for its look (but poppler may group that line's
            text otherwise: "order" and "regrouped" are allowed).
Prints the judge's verdict on each copy and a line of counts a variant. Files with no suitable
string (two-byte codes, escapes in every string) are passed over, and pages where poppler reads
no such word are left unjudged.
"""
import os
import re
import subprocess
import sys

LITERAL = re.compile(rb"\((?:[^()\\]|\\.)*\)")
WORD = re.compile(rb"(?<![A-Za-z])[A-Za-z]{4,}(?![A-Za-z])")
TJ_NUMBER = re.compile(rb"\)\s*(-?\d{3,})(?:\.\d+)?\s*[(<]")
POSITION = re.compile(rb"(-?\d+)\.(\d)(\d*)(\s+-?\d+(?:\.\d+)?\s+(?:Td|Tm))")


def page_streams(qdf):
    """(page, start, end) of each content stream's data in a QDF file."""
    out = []
    for m in re.finditer(rb"%% Contents for page (\d+)\n", qdf):
        start = qdf.index(b"stream\n", m.end()) + len(b"stream\n")
        end = qdf.index(b"endstream", start)
        out.append((int(m.group(1)), start, end))
    return out


def find_edit(qdf):
    """The first page's string holding a plain word: (page, stream end, word start, word)."""
    for page, start, end in page_streams(qdf):
        for lit in LITERAL.finditer(qdf, start, end):
            body = lit.group(0)[1:-1]
            if b"\\" in body or in_comment(qdf, lit.start()):
                continue
            for w in WORD.finditer(body):
                word = w.group(0)
                if word[::-1] != word:
                    return page, end, lit.start() + 1 + w.start(), word
    return None


def in_comment(data, at):
    return b"%" in data[data.rfind(b"\n", 0, at) + 1 : at]


def blanked(data, after, end):
    m = LITERAL.search(data, after, end)
    while m and in_comment(data, m.start()):
        m = LITERAL.search(data, m.end(), end)
    if not m or not m.group(0)[1:-1].strip() or b"\\" in m.group(0):
        return None
    return data[: m.start() + 1] + b" " * (len(m.group(0)) - 2) + data[m.end() - 1 :]


def kerned(data, after, end):
    for m in TJ_NUMBER.finditer(data, after + 400, end):
        old = m.group(1)
        new = b"-" + b"9" * (len(old) - 1) if old[0:1] != b"-" else b"9" * len(old)
        return data[: m.start(1)] + new + data[m.end(1) :]
    return None


MATRIX = re.compile(rb"(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+\S+\s+\S+\s+(?:cm|Tm)\b")


def nudged(data, after, end):
    # Text positions count in points only where no matrix scales the page or its text.
    start = data.rfind(b"stream\n", 0, after)
    for m in MATRIX.finditer(data, start, end):
        try:
            if [float(v) for v in m.groups()] != [1, 0, 0, 1]:
                return None
        except ValueError:
            return None
    for m in POSITION.finditer(data, after + 400, end):
        tenth = int(m.group(2))
        moved = tenth + 3 if tenth <= 6 else tenth - 3
        return data[: m.start(2)] + str(moved).encode() + data[m.end(2) :]
    return None


def judge(build, original, saved, edits):
    run = subprocess.run(
        [os.path.join(build, "bench/writer/layoutsave_judge"), original, saved, edits, "-"],
        capture_output=True, timeout=300, text=True)
    page = edits.split(":")[0]
    for line in run.stdout.splitlines():
        if line.startswith(f"page={page} "):
            verdict = line.split(" ", 2)[1]
            reasons = set(re.findall(r" reasons=(\S+)", line)[0].split(",")) if verdict == "damaged" else set()
            if reasons and reasons <= {"order", "regrouped"}:
                verdict = "regrouped"
            return verdict, line
    return "failed", run.stdout.strip() + run.stderr.strip()


def main():
    build, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    # Glyphs that follow the edited ones in the same string may land a quarter pixel over (poppler
    # places glyphs to fractions of a pixel), so a right edit may come out shifted.
    expect = {"faithful": {"ok", "shifted"}, "blanked": {"damaged", "regrouped"}, "kerned": {"damaged", "regrouped"},
              "nudged": {"ok", "shifted", "regrouped"}}
    tally = {k: [0, 0] for k in expect}
    unjudged = 0
    shifted = {k: 0 for k in expect}
    for path in sys.argv[3:]:
        name = os.path.splitext(os.path.basename(path))[0]
        qdf_path = os.path.join(out, name + ".qdf.pdf")
        if subprocess.run(["qpdf", "--qdf", "--object-streams=disable", path, qdf_path],
                          capture_output=True).returncode not in (0, 3):
            continue
        with open(qdf_path, "rb") as f:
            qdf = f.read()
        found = find_edit(qdf)
        if not found:
            print(f"{name}: no plain word in a string")
            continue
        page, end, at, word = found
        edit = qdf[:at] + word[::-1] + qdf[at + len(word) :]
        edits = f"{page}:{word.decode()}>{word[::-1].decode()}"
        variants = {"faithful": edit, "blanked": blanked(edit, at + len(word), end),
                    "kerned": kerned(edit, at, end), "nudged": nudged(edit, at, end)}
        for kind, data in variants.items():
            if data is None:
                continue
            saved = os.path.join(out, f"{name}-{kind}.pdf")
            with open(saved, "wb") as f:
                f.write(data)
            verdict, line = judge(build, qdf_path, saved, edits)
            if kind in ("blanked", "kerned") and verdict == "ok" and " differing=0 " in line:
                # Planted where nothing shows it (text in render mode 3): no test of the judge.
                print(f"{name} {kind} {edits}: no effect in poppler's drawing or reading")
                continue
            if verdict == "unjudged":
                unjudged += 1
                print(f"{name} {kind} {edits}: {line}")
                continue
            right = verdict in expect[kind]
            tally[kind][0] += right
            shifted[kind] += verdict == "shifted"
            tally[kind][1] += 1
            print(f"{name} {kind} {edits}: {'right' if right else 'WRONG'} {line}")
    print()
    for kind, (right, total) in tally.items():
        print(f"{kind}: {right} of {total} judged as expected ({'/'.join(sorted(expect[kind]))}), "
              f"{shifted[kind]} of them shifted")
    print(f"unjudged: {unjudged}")
    return 0 if all(r == t for r, t in tally.values()) else 1


if __name__ == "__main__":
    sys.exit(main())
