#!/usr/bin/env bash
# The layout-keeping save on sets of PDFs from elsewhere, judged by poppler (how another viewer
# shows the saved file, not how we read it):
#   bash bench/writer/judge.sh BUILD_DIR OUT_DIR SET_DIR...
# Each SET_DIR (a folder of PDFs) goes through realfiles.sh into OUT_DIR/<set>/, then each saved
# file through layoutsave_judge; its verdicts land in OUT_DIR/<set>/judge/<file>.txt and the
# renders of each damaged page (original | saved, differing pixels red, masked lines framed) in
# OUT_DIR/<set>/diff/. Prints a table a set and every damaged page with its reasons.
# JOBS=N runs N files side by side (default: one a core); JUDGE_ONLY=1 judges the files an
# earlier run saved. A file gets two minutes to save and five to be judged.
set -u
build=$1 out=$2
shift 2
here=$(dirname "$0")
judge_one() {
  local line=$1 file name edits refused verdict
  file=${line%% status=*}
  name=$(basename "$file" .pdf)
  edits=$(grep -o ' edits=[^ ]*' <<< "$line" | cut -d= -f2-)
  refused=$(grep -o ' refused=[^ ]*' <<< "$line" | cut -d= -f2)
  verdict=$(timeout 300 "$build/bench/writer/layoutsave_judge" --diff "$setout/diff" \
    "$file" "$setout/$name.pdf" "$edits" "$refused" 2>/dev/null) || verdict+=$'\njudge failed'
  printf '%s\n' "$verdict" > "$setout/judge/$name.txt"
}
export -f judge_one
export build
header='%-20s %5s %5s %7s %7s %7s %6s %5s %7s %7s %8s %9s %7s\n'
printf "$header" set files saved refused changed refused judged ok shifted damaged unjudged unchanged damaged
printf "$header" '' '' files files pages pages pages '' '' '' '' sampled ''
for set in "$@"; do
  name=$(basename "$set")
  setout=$out/$name
  export setout
  mkdir -p "$setout"
  if [ -z "${JUDGE_ONLY:-}" ]; then
    bash "$here/realfiles.sh" "$build" "$setout" "$set"/*.pdf > "$setout/realfiles.txt"
  fi
  rm -rf "$setout/judge" "$setout/diff"
  mkdir -p "$setout/judge"
  grep ' status=Saved ' "$setout/results.txt" | tr '\n' '\0' |
    xargs -0 -n 1 -P "${JOBS:-$(nproc)}" bash -c 'judge_one "$0"'
  # The row: from the save's lines, and the judge's closing line for each saved file.
  awk -v name="$name" -v dir="$setout/judge" -v header="$header" '
    { files++ }
    / status=(Saved|Refused) / {
      for (i = 1; i <= NF; ++i) {
        if ($i ~ /^changed=/) changed += substr($i, 9)
        if ($i ~ /^refused=/ && $i != "refused=-") refused += split(substr($i, 9), a, ",")
      }
    }
    / status=Refused / { refusedfiles++ }
    / status=Saved / {
      saved++
      n = split($1, parts, "/"); base = parts[n]; sub(/\.pdf$/, "", base)
      file = dir "/" base ".txt"
      while ((getline v < file) > 0) {
        if (v == "judge failed") failed++
        if (v !~ /^judge /) continue
        split(v, fields, " ")
        for (k in fields) {
          split(fields[k], kv, "=")
          count[kv[1]] += kv[2]
        }
      }
      close(file)
    }
    END {
      printf header, name, files, saved, refusedfiles + 0, changed, refused + 0, count["changed"] + 0, count["ok"] + 0,
             count["shifted"] + 0, count["damaged"] + 0, count["unjudged"] + 0, count["unchanged"] + 0,
             count["unchangeddamaged"] + 0
      if (failed) printf "  (the judge failed or ran out of time on %d files)\n", failed
    }' "$setout/results.txt"
done
# Every damaged page, with its reasons.
for set in "$@"; do
  name=$(basename "$set")
  for f in "$out/$name"/judge/*.txt; do
    [ -e "$f" ] || continue
    grep -E '^page=[0-9]+ damaged ' "$f" | sed "s|^|$name/$(basename "$f" .txt) |"
  done
done > "$out/damaged.txt"
echo
echo "damaged pages by reason (a page may have several):"
grep -oE ' damaged reasons=[^ ]+' "$out/damaged.txt" | cut -d= -f2 | tr ',' '\n' | sort | uniq -c | sort -rn
echo
echo "damaged pages: $out/damaged.txt; renders: $out/<set>/diff/"
