#!/usr/bin/env bash
# Runs every fuzz target of a build folder at once, each for the given number of seconds (default 20
# minutes) on the given number of cores (default 1; more run libFuzzer's fork mode), from
# tests/fuzz/corpus/<target>; merges what each run found back into that corpus and prints, per
# target, the executions, the coverage reached and the findings, whose inputs stay in the work
# folder it names. The merge keeps the corpus small: the named seeds stay, and of
# the rest (the files libFuzzer names by their SHA-1) and the new inputs only a least set that
# covers the same features does (libFuzzer's -set_cover_merge=1).
set -uo pipefail
build=${1:?build folder}
seconds=${2:-1200}
workers=${3:-1}
fork=()
[ "$workers" -gt 1 ] && fork=(-fork="$workers")
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/fuzz-flags.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vorasta-fuzz-long-XXXXXX")
names=()
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  names+=("$name")
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  seeds="$root/tests/fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name/corpus"/
  echo "-- $name for ${seconds}s on $workers core(s)"
  # shellcheck disable=SC2046  # one flag a word
  ASAN_OPTIONS="detect_leaks=1" "$fuzzer" $(fuzz_flags "$root" "$name") "${fork[@]}" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$work/$name/findings/" \
    "$work/$name/corpus" > "$work/$name/fuzz.log" 2>&1 &
done
wait

status=0
printf '\n%-12s %14s %10s %10s %9s %8s\n' target executions edges features corpus findings
for name in "${names[@]}"; do
  fuzzer="$build/tests/fuzz/$name"
  seeds="$root/tests/fuzz/corpus/$name"
  mkdir -p "$seeds"
  merged="$work/$name/merged"
  mkdir -p "$merged"
  find "$seeds" -maxdepth 1 -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{40}' -exec cp {} "$merged"/ \;
  # shellcheck disable=SC2046
  if "$fuzzer" $(fuzz_flags "$root" "$name") -set_cover_merge=1 -rss_limit_mb=2048 -timeout=10 "$merged" \
       "$seeds" "$work/$name/corpus" > "$work/$name/merge.log" 2>&1; then
    find "$seeds" -maxdepth 1 -type f -delete
    cp "$merged"/. "$seeds"/ -r
  else
    echo "   merge of $name failed, its corpus is left as it was: see $work/$name/merge.log"
  fi
  log="$work/$name/fuzz.log"
  # A single process prints its final stats; fork mode counts all its jobs' runs on each status line.
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\):* .*cov: .*/\1/p' "$log" | tail -n 1)
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  findings=$(find "$work/$name/findings" -type f | wc -l)
  [ "$findings" -eq 0 ] || status=1
  printf '%-12s %14s %10s %10s %9s %8s\n' "$name" "${executions:-?}" "${edges:-?}" "${features:-?}" \
    "$(find "$seeds" -type f | wc -l)" "$findings"
done
echo "logs and findings: $work"
exit $status
