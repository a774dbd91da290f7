#!/usr/bin/env bash
# Configures and builds everything into build/ (or $ZB_BUILD_DIR). ccache is
# used when present (the install script brings it), so a rebuild of unchanged
# files is a cache hit.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZB_BUILD_DIR:-build}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${ZB_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
