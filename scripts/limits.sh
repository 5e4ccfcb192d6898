#!/usr/bin/env bash
# Opens the size-limit documents with korvatelle-text and prints the wall time and peak memory of
# each run (GNU time, the reading process included): a 1,000,000-line text in a written document's
# attachment, 10,000 pages, 100,000 characters on one page in 1,000 lines, the same on 100,000
# lines, and the crafted files of makelimits that the guarded reading must survive.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
out=build/limits
build/bench/document/makelimits "$out"
printf '%-20s %-8s %10s %10s %14s %12s\n' document command seconds 'peak MB' 'output bytes' 'output lines'
for doc in lines-1000000 pages-10000 chars-100000 column-100000 fanout-forms fanout-tree spread-2000 \
           bomb-attachment breaks-attachment line-attachment line-2000000; do
  for command in extract info; do
    result="$out/$doc.$command.txt"
    /usr/bin/time -f '%e %M' -o "$out/time.txt" build/korvatelle-text "$command" "$out/$doc.pdf" >"$result" || true
    read -r seconds kilobytes <"$out/time.txt"
    printf '%-20s %-8s %10s %10d %14d %12d\n' "$doc" "$command" "$seconds" $((kilobytes / 1024)) \
      "$(stat -c %s "$result")" "$(wc -l <"$result")"
  done
done
