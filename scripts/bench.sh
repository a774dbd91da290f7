#!/usr/bin/env bash
# Builds and runs every benchmark (or those whose name contains $1).
#   scripts/bench.sh [name]           Release build in build-release/, full runs
#   scripts/bench.sh --brief [name]   the test build (build/, or $ZB_BUILD_DIR)
#                                     with the benchmarks switched on; each case
#                                     runs for a minimal time (CI's check that
#                                     every benchmark still runs to its end)
# Every benchmark runs, whatever happens to the others; the script fails at
# the end when one of them crashed, exited non-zero, timed out or reported an
# error, and names them. Results are also kept as JSON in <build>/bench-results/.
# Last comes the start-up time against a bare Qt window (scripts/startup-bench.sh,
# named "startup").
set -euo pipefail
cd "$(dirname "$0")/.."
brief=0
if [ "${1:-}" = --brief ]; then brief=1; shift; fi
filter="${1:-}"
bash scripts/install-deps.sh >/dev/null
if [ "$brief" = 1 ]; then
  B="${ZB_BUILD_DIR:-build}"
  ZB_BUILD_DIR="$B" ZB_BUILD_ONLY=zb_benchmarks bash scripts/build.sh -DZB_BUILD_BENCH=ON
  # A minimal time per case: one or a few iterations (cases that fix their
  # own iteration count or time keep it).
  args=(--benchmark_min_time=0.001)
  # Cases that fix their own amount of work may take less of it.
  export ZB_BENCH_BRIEF=1
  limit=900
else
  B="${ZB_BUILD_DIR:-build-release}"
  ZB_BUILD_TYPE=Release ZB_BUILD_DIR="$B" bash scripts/build.sh -DZB_BUILD_BENCH=ON
  args=()
  limit=3600
fi
export QT_QPA_PLATFORM=offscreen
out="$B/bench-results"
mkdir -p "$out"
failed=()
ran=0
for b in "$B"/bin/bench_*; do
  name=$(basename "$b")
  case "$name" in *"$filter"*) ;; *) continue ;; esac
  echo "== $name"
  ran=$((ran + 1))
  rm -f "$out/$name.json"
  status=0
  timeout --signal=KILL "$limit" "$b" "${args[@]}" --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json || status=$?
  if [ "$status" != 0 ]; then
    if [ "$status" = 137 ]; then
      failed+=("$name (killed, or timed out after $limit s)")
    elif [ "$status" -gt 128 ]; then
      failed+=("$name (killed by signal $((status - 128)))")
    else
      failed+=("$name (exit $status)")
    fi
  elif grep -q '"error_occurred": true' "$out/$name.json" 2>/dev/null; then
    failed+=("$name (reported an error: $(grep -o '"error_message": "[^"]*"' "$out/$name.json" | head -1 | cut -d'"' -f4))")
  fi
done
# The start-up time against a bare Qt window, under a virtual X server.
case startup in *"$filter"*)
  echo "== startup (scripts/startup-bench.sh)"
  ran=$((ran + 1))
  runs=15
  [ "$brief" = 1 ] && runs=3
  ZB_BUILD_DIR="$B" bash scripts/startup-bench.sh --no-build --runs "$runs" || failed+=("startup (exit $?)")
  ;;
esac
if [ "$ran" = 0 ]; then
  echo "no benchmark matches '$filter'" >&2
  exit 2
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "== FAILED: ${#failed[@]} of $ran benchmarks"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "== all $ran benchmarks ran to their end"
