#!/usr/bin/env bash
# The command-line reading against pdftotext, side by side: wall time and CPU time (user + system,
# children included) as hyperfine measures them over alternating runs. Small documents as most
# PDFs are (1, 10 and 50 pages set in a cut-down font, as the save commands write them, without
# the edited-text attachment) and the reading benchmarks' long documents (the whole font
# embedded). Run on a quiet machine after a build:
#   bash bench/document/against_pdftotext.sh [BUILD] [OTHER_KORVATELLE_TEXT]
# OTHER_KORVATELLE_TEXT, another build's tool, is measured beside this one (before and after).
set -euo pipefail
build=${1:-build}
other=${2:-}
tool="$build/korvatelle-text"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One page: 40 lines, Latin and Japanese alternating.
for ((line = 0; line < 40; line++)); do
  if ((line % 2)); then echo "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
  else echo "The quick brown fox jumps over the lazy dog, line $line."; fi
done >"$work/page.txt"
for pages in 1 10 50; do
  for ((p = 0; p < pages; p++)); do cat "$work/page.txt"; echo; done >"$work/small.txt"
  "$tool" write "$work/small.txt" "$work/with-attachment.pdf"
  qpdf --remove-attachment=Korvatelle-edit-text-v1.txt "$work/with-attachment.pdf" "$work/small-$pages.pdf"
done
"$build/bench/document/makelong" "$work" 300 1000

measure() {
  local pdf=$1
  local commands=()
  [ -n "$other" ] && commands+=("$other extract $pdf")
  commands+=("$tool extract $pdf" "pdftotext -enc UTF-8 $pdf -")
  hyperfine -N -w 5 -r 40 --export-json "$work/times.json" "${commands[@]}" >/dev/null 2>&1
  python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
base = results[-1]
for r in results:
    cpu = r["user"] + r["system"]
    print("  %7.1f ms wall (%4.2fx)  %7.1f ms CPU (%4.2fx)  %s" % (
        r["mean"] * 1e3, r["mean"] / base["mean"], cpu * 1e3, cpu / (base["user"] + base["system"]),
        r["command"].split(" ")[0]))
PY
}

for pages in 1 10 50; do
  echo "== $pages pages, cut-down font"
  measure "$work/small-$pages.pdf"
done
for pages in 300 1000; do
  echo "== $pages pages, whole font"
  measure "$work/$pages-pages.pdf"
done
