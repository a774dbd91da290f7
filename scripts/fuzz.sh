#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one.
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
# The targets live in the sanitizer build (build-asan/, shared with
# `scripts/test.sh --sanitize`); corpus and crashes in build-fuzz/.
B=build-fuzz
targets=$(sed -n 's/^\([a-z0-9]*\)_fuzz\.cpp$/fuzz_\1/p' < <(ls fuzz))
[ -n "$targets" ] || { echo "fuzz.sh: no targets"; exit 0; }
ZB_BUILD_ONLY="$targets" bash scripts/build.sh --sanitize >/dev/null
bin=build-asan/bin
n=$(echo "$targets" | wc -w)
each=$(( total / n )); [ "$each" -lt 5 ] && each=5
export QT_QPA_PLATFORM=offscreen
for t in $targets; do
  name=${t#fuzz_}
  corpus="$B/corpus/$name"; mkdir -p "$corpus" "$B/crashes"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("fuzz/seeds/$name")
  [ "$name" = jpeg ] && seeds+=(assets/Fonts)
  dict=()
  case "$name" in eventfile | historyfile | chartfile) dict=(-dict=fuzz/datafiles.dict) ;; esac
  echo "== $t for ${each}s"
  "$bin/$t" -max_total_time="$each" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "${dict[@]}" -artifact_prefix="$B/crashes/$name-" "$corpus" "${seeds[@]}"
done
