#!/usr/bin/env bash
# The command-line reading against pdftotext, side by side on the reading benchmarks' documents:
# wall time (hyperfine, alternating runs) and the CPU time and peak memory of one run with its
# children. Run on a quiet machine after a build: bash bench/document/against_pdftotext.sh [BUILD]
set -euo pipefail
build=${1:-build}
tool="$build/korvatelle-text"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/document/makelong" "$work" 1 300 1000
for pages in 1 300 1000; do
  pdf="$work/$pages-pages.pdf"
  echo "== $pages pages"
  hyperfine -N -w 2 -r 15 --export-markdown "$work/wall.md" \
    "$tool extract $pdf" "pdftotext -enc UTF-8 $pdf -" >/dev/null 2>&1
  sed -n '3,4p' "$work/wall.md"
  for command in "$tool extract $pdf" "pdftotext -enc UTF-8 $pdf -"; do
    /usr/bin/time -f "  %U user + %S sys s CPU, %M KB peak of the largest process  ${command%% *}" \
      $command >/dev/null 2>"$work/time.txt" || true
    tail -n 1 "$work/time.txt"
  done
done
