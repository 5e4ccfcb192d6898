#!/usr/bin/env bash
# The layout-keeping save on PDFs from elsewhere, one word changed on three pages of each:
#   bash bench/writer/realfiles.sh BUILD_DIR OUT_DIR FILE.pdf...
# prints a line per file (see layoutsave_realfiles.cpp) and then the share of changed pages that
# came back as edited. A file that takes longer than a minute or crashes counts as failed.
set -u
build=$1 out=$2
shift 2
mkdir -p "$out"
for f in "$@"; do
  name=$(basename "$f" .pdf)
  line=$(timeout 60 "$build/bench/writer/layoutsave_realfiles" "$f" "$out/$name.pdf" 2>/dev/null) \
    || line="$f status=Crashed"
  echo "$line"
done | tee "$out/results.txt"
awk '/status=(Saved|Refused)/ {
       for (i = 1; i <= NF; ++i) {
         if ($i ~ /^changed=/) c = substr($i, 9)
         if ($i ~ /^refused=/) r = substr($i, 9)
       }
       pages += c; if (r != "-") bad += split(r, a, ",")
       files++
     }
     END { printf "%d files, %d changed pages, %d passed (%.1f %%)\n", files, pages, pages - bad, 100 * (pages - bad) / pages }' \
  "$out/results.txt"
