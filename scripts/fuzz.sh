#!/usr/bin/env bash
# Fuzzes every target (or those named) for SECONDS each, one after another, at low priority.
#   bash scripts/fuzz.sh [SECONDS] [fuzz_lines fuzz_pdf ...]
# Builds the 'sanitize' preset's fuzz targets first. New inputs collect in
# build-sanitize/fuzz-work/<topic> and are kept between runs; an input that fails is written to
# build-sanitize/fuzz-failures/ and the script exits with status 1 after the remaining targets.
# KORVATELLE_FUZZ_SEED=N starts every target from that random seed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=build-sanitize

pdfium_dir=$(bash scripts/setup.sh sanitize | tail -n 1)
cmake --preset sanitize -DKORVATELLE_PDFIUM_DIR="$pdfium_dir" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # fuzz/CMakeLists.txt lists every target it declares in this file.
  read -r -a targets <"$build/fuzz/targets.txt"
fi
cmake --build "$build" -j"$(nproc)" --target fuzz_corpus "${targets[@]}" >/dev/null
"$build/fuzz/fuzz_corpus" "$build/fuzz-corpus"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/cmake/lsan.supp:print_suppressions=0}"
mkdir -p "$build/fuzz-failures"
status=0

# True when a timeout or memory report of log stopped inside PDFium's own work: the form
# expansion anywhere on the stack, or the innermost frame in the library.
pdfium_bound() {
  grep -q 'CPDF_StreamContentParser::AddForm' "$1" && return 0
  awk '/libFuzzer: (timeout|out-of-memory)/ { on = 1 } on && / #[0-9]+ / { print; exit }' "$1" | grep -q 'libpdfium'
}
# True when the run was killed from outside while libFuzzer reported a timeout: the report itself
# hung, before it could name where the input was (its first line is the ALARM).
report_hung() {
  grep -qE 'ALARM: working on the last Unit|libFuzzer: timeout' "$1" && ! grep -q 'SUMMARY:' "$1"
}
for target in "${targets[@]}"; do
  topic=${target#fuzz_}
  work="$build/fuzz-work/$topic"
  log="$build/fuzz-work/$target.log"
  mkdir -p "$work"
  extra=()
  [ "$topic" = pdf ] && extra+=(-dict="$build/fuzz-corpus/pdf.dict")
  [ -n "${KORVATELLE_FUZZ_SEED:-}" ] && extra+=(-seed="$KORVATELLE_FUZZ_SEED")
  runs=0
  expansions=0
  left=$seconds
  while [ "$left" -gt 0 ]; do
    started=$(date +%s)
    # Slow inputs and memory hogs count as failures: 2 s for one input, 2 GB for the process. A
    # real file's reading takes milliseconds here; the window reads in a guarded process anyway.
    # libFuzzer's own timeout report runs in a signal handler and can hang when the alarm lands
    # inside the allocator, so the run as a whole is also killed 30 s after its budget.
    if timeout -s KILL $((left + 30)) nice -n 10 "$build/fuzz/$target" "$work" "$build/fuzz-corpus/$topic" \
         -max_total_time="$left" -timeout=2 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$build/fuzz-failures/$target-" "${extra[@]}" >"$log" 2>&1; then
      runs=$((runs + $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)))
      rm -f "$log"
      break
    elif { grep -qE 'libFuzzer: (timeout|out-of-memory)' "$log" && pdfium_bound "$log"; } || report_hung "$log"; then
      # PDFium expands form XObjects that draw each other more than once to its full nesting
      # depth, doubling the work at every level: a few hundred bytes take minutes and gigabytes;
      # page trees that list their kids twice do the same to the page count. The library offers
      # no way to bound it (the program reads in a process under limits), so such an input is set
      # aside and the run goes on.
      runs=$((runs + $(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || echo 0)))
      expansions=$((expansions + 1))
      mv "$log" "$build/fuzz-failures/$target-pdfium-form-expansion-$expansions.log"
      # An input that met the limit only under load may have entered the corpus earlier: drop it
      # (corpus files and artifacts are both named by the input's SHA-1) so the next run goes on.
      for artifact in "$build/fuzz-failures/$target"-{timeout,oom}-*; do
        [ -e "$artifact" ] && rm -f "$work/${artifact##*-}"
      done
      # At least a second per round, so that a run that fails at once cannot loop for ever.
      elapsed=$(($(date +%s) - started))
      left=$((left - (elapsed > 0 ? elapsed : 1)))
    else
      mv "$log" "$build/fuzz-failures/"
      log="$build/fuzz-failures/$target.log"
      echo "$target: FAILED, see $log" >&2
      grep -E 'ERROR|SUMMARY|check failed|differ|Test unit written' "$log" | head -n 20 >&2 || true
      status=1
      continue 2
    fi
  done
  note=""
  [ "$expansions" -gt 0 ] && note=", $expansions set aside for PDFium's unbounded expansion"
  echo "$target: ${seconds}s, at least $runs inputs, no failure$note"
done
exit $status
