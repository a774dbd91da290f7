#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: a short
# fuzzing run of the JPEG reader (log in build-fuzz/fuzz.log), then ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
if [ -x scripts/fuzz.sh ] && [ "${ZB_SKIP_FUZZ:-0}" != 1 ]; then
  mkdir -p build-fuzz
  if bash scripts/fuzz.sh --short > build-fuzz/fuzz.log 2>&1; then
    echo "fuzz: no crash ($(grep -h 'stat::number_of_executed_units' build-fuzz/fuzz.log | awk '{s+=$2} END {print s+0}') runs)"
  else
    tail -40 build-fuzz/fuzz.log
    echo "fuzz: FAILED (see build-fuzz/fuzz.log)"
    exit 1
  fi
fi
cd "${ZB_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
