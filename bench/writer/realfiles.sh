#!/usr/bin/env bash
# The layout-keeping save on PDFs from elsewhere, one word changed on three pages of each:
#   bash bench/writer/realfiles.sh BUILD_DIR OUT_DIR FILE.pdf...
# prints a line per file (see layoutsave_realfiles.cpp), in the order given, and then the share of
# changed pages that came back as edited. Files run side by side, one a core. A file that takes
# longer than two minutes or crashes counts as failed. KANJI=1 swaps two ideographs where a page
# has them, before any Latin word. JOBS=N runs N files side by side.
set -u
build=$1 out=$2
shift 2
mkdir -p "$out"
one() {
  local f=$1 name line
  name=$(basename "$f" .pdf)
  line=$(timeout 120 "$build/bench/writer/layoutsave_realfiles" ${KANJI:+--kanji} "$f" "$out/$name.pdf" 2>/dev/null) \
    || line="$f status=Crashed"
  echo "$line"
}
export -f one
KANJI=${KANJI:-}
export build out KANJI
printf '%s\0' "$@" | xargs -0 -n 1 -P "${JOBS:-$(nproc)}" bash -c 'one "$0"' > "$out/unordered.txt"
for f in "$@"; do grep -F -m 1 "$f " "$out/unordered.txt"; done | tee "$out/results.txt"
rm -f "$out/unordered.txt"
awk '/status=(Saved|Refused|NotAnEdit)/ {
       for (i = 1; i <= NF; ++i) {
         if ($i ~ /^changed=/) c = substr($i, 9)
         if ($i ~ /^refused=/) r = substr($i, 9)
       }
       pages += c
       if ($0 ~ /status=NotAnEdit/) bad += c  # the whole edit refused
       else if (r != "-") bad += split(r, a, ",")
       files++
     }
     END { printf "%d files, %d changed pages, %d passed (%.1f %%)\n", files, pages, pages - bad, 100 * (pages - bad) / pages }' \
  "$out/results.txt"
