#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd "${ZB_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
if [ -x ../scripts/fuzz.sh ] && [ "${ZB_SKIP_FUZZ:-0}" != 1 ]; then
  cd .. && bash scripts/fuzz.sh --short
fi
