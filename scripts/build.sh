#!/usr/bin/env bash
# Configures and builds everything into build/ (or $ZB_BUILD_DIR). ccache is
# used when present (the install script brings it), so a rebuild of unchanged
# files is a cache hit.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZB_BUILD_DIR:-build}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Paths inside the checkout are hashed relative to it, so another clone or
  # work tree of the project shares the cache.
  cc="env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=1;ccache"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc" "-DCMAKE_C_COMPILER_LAUNCHER=$cc")
fi
# clang when present (the install script brings it): it builds this project
# in about two thirds of gcc's time. CXX=g++ picks gcc.
compiler=()
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
cmake -S . -B "$BUILD_DIR" "${compiler[@]}" -DCMAKE_BUILD_TYPE="${ZB_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "$@" >/dev/null
# ZB_BUILD_ONLY: build only these targets (and what they need).
targets=()
for t in ${ZB_BUILD_ONLY:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
