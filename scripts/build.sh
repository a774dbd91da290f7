#!/usr/bin/env bash
# Configures and builds everything into build/ (or $ZB_BUILD_DIR). ccache is
# used when present (the install script brings it), so a rebuild of unchanged
# files is a cache hit.
#   scripts/build.sh [cmake options]       build/ (or $ZB_BUILD_DIR)
#   scripts/build.sh --sanitize [cmake options]
#       build-asan/: AddressSanitizer and UndefinedBehaviorSanitizer (any
#       finding ends the program), Qt's and the C++ library's assertions on,
#       and the libFuzzer targets (with clang). The sanitized tests and the
#       fuzzing share this one build.
# ZB_BUILD_ONLY: build only these targets (and what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
if [ "${1:-}" = --sanitize ]; then sanitize=1; shift; fi
if [ "$sanitize" = 1 ]; then
  BUILD_DIR=build-asan
  san="address,undefined,float-cast-overflow"
  # -O1 with line tables only: the reports keep file and line, and the build
  # is quicker than the normal one.
  set -- -DCMAKE_CXX_FLAGS="-fsanitize=$san -fno-sanitize-recover=all -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS -DQT_FORCE_ASSERTS" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$san" \
    -DZB_BUILD_BENCH=OFF -DZB_BUILD_FUZZ=ON "$@"
else
  BUILD_DIR="${ZB_BUILD_DIR:-build}"
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
  # Paths inside the checkout are hashed relative to it, so another clone or
  # work tree of the project shares the cache.
  cc="env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=1;ccache"
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$cc")
fi
# clang when present (the install script brings it): it builds this project
# in about two thirds of gcc's time. CXX=g++ picks gcc.
compiler=()
if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  compiler=(-DCMAKE_CXX_COMPILER=clang++)
fi
# Ninja for a new build folder when present: it starts a program's files
# before the libraries it links are finished.
generator=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S . -B "$BUILD_DIR" "${generator[@]}" "${compiler[@]}" -DCMAKE_BUILD_TYPE="${ZB_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${ZB_BUILD_ONLY:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j"$(nproc)" "${targets[@]}"
