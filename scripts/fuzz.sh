#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one.
#   scripts/fuzz.sh           10 minutes in all
#   scripts/fuzz.sh --short   about 30 seconds in all (what the test run uses)
# Exits non-zero when a target finds a crash (the input is kept in build-fuzz/).
set -euo pipefail
cd "$(dirname "$0")/.."
total=600
[ "${1:-}" = "--short" ] && total=30
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
B=build-fuzz
launcher=()
if command -v ccache >/dev/null 2>&1; then
  cc="env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=1;ccache"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc")
fi
CC=clang CXX=clang++ cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DZB_BUILD_FUZZ=ON -DZB_BUILD_TESTS=OFF -DZB_BUILD_BENCH=OFF >/dev/null
targets=$(sed -n 's/^\([a-z0-9]*\)_fuzz\.cpp$/fuzz_\1/p' < <(ls fuzz))
[ -n "$targets" ] || { echo "fuzz.sh: no targets"; exit 0; }
cmake --build "$B" -j3 --target $targets >/dev/null
n=$(echo "$targets" | wc -w)
each=$(( total / n )); [ "$each" -lt 5 ] && each=5
export QT_QPA_PLATFORM=offscreen
for t in $targets; do
  name=${t#fuzz_}
  corpus="$B/corpus/$name"; mkdir -p "$corpus" "$B/crashes"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  [ "$name" = jpeg ] && seeds+=(assets/Fonts)
  echo "== $t for ${each}s"
  "$B/bin/$t" -max_total_time="$each" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$B/crashes/$name-" "$corpus" "${seeds[@]}"
done
