#!/usr/bin/env bash
# Builds and runs every benchmark (or those whose name matches $1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
ZB_BUILD_TYPE=Release ZB_BUILD_DIR="${ZB_BUILD_DIR:-build-release}" bash scripts/build.sh -DZB_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
for b in "${ZB_BUILD_DIR:-build-release}"/bin/bench_*; do
  case "$b" in *"${1:-}"*) echo "== $(basename "$b")"; "$b" ;; esac
done
