#!/usr/bin/env bash
# Runs every fuzz target of a build folder for the given number of seconds, seeded from tests/fuzz/corpus/<target>.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-30}
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/tools/fuzz-flags.sh"
status=0
for fuzzer in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  work=$(mktemp -d)
  seeds="$root/tests/fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  echo "-- $name for ${seconds}s"
  # shellcheck disable=SC2046  # one flag a word
  if ! ASAN_OPTIONS="detect_leaks=1" "$fuzzer" $(fuzz_flags "$root" "$name") -max_total_time="$seconds" \
       -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$work" > "$work.log" 2>&1; then
    tail -n 60 "$work.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work.log" || true
  fi
  rm -rf "$work" "$work.log"
done
exit $status
