#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests headless.
#   scripts/test.sh            build/: every test (ctest), with the short fuzzing
#                              run beside it (log in build-fuzz/fuzz.log)
#   scripts/test.sh --pure     build/: only the pure test programs (no port, no
#                              window): core, pdf, logdata, expert, reports and
#                              the link's decoders
#   --sanitize                 build-asan/ with AddressSanitizer and
#                              UndefinedBehaviorSanitizer (any finding fails),
#                              Qt's and the C++ library's assertions on (the
#                              build the fuzzing uses too: scripts/build.sh)
#   --locale                   as a German user east of the date line runs it:
#                              LC_ALL=de_DE.UTF-8 and TZ=Pacific/Kiritimati
#                              (ZB_TEST_TZ picks another zone); the locale is
#                              built into the build folder when the system lacks it
# The options combine: `--sanitize --pure` is what CI runs under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0 pure=0 locale=0
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=1 ;;
    --pure) pure=1 ;;
    --locale) locale=1 ;;
    *) echo "usage: scripts/test.sh [--sanitize] [--locale] [--pure]" >&2; exit 2 ;;
  esac
done
t0=$SECONDS
stamp() { echo "== $1 done in $(( SECONDS - t0 )) s"; t0=$SECONDS; }

bash scripts/install-deps.sh >/dev/null
stamp install
export QT_QPA_PLATFORM=offscreen
# Most tests wait on the simulated unit or a pseudo-terminal, not on a core.
jobs=$(( $(nproc) * 2 ))
pure_programs="test_core test_pdf test_logdata test_expert test_reports test_link"
pure_link_filter='Decode.*:DateTime.*'

if [ "$sanitize" = 1 ]; then
  only=""
  [ "$pure" = 1 ] && only="$pure_programs"
  ZB_BUILD_ONLY="$only" bash scripts/build.sh --sanitize
  B=build-asan
  # Qt and the system libraries keep memory until exit: leaks are not checked.
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  bash scripts/build.sh
  B="${ZB_BUILD_DIR:-build}"
fi
stamp build

if [ "$locale" = 1 ]; then
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    # No root needed: glibc reads locales from LOCPATH.
    [ -d "$B/locale/de_DE.UTF-8" ] || { mkdir -p "$B/locale"; localedef -i de_DE -f UTF-8 "$B/locale/de_DE.UTF-8" || [ $? = 1 ]; }
    case "$B" in /*) export LOCPATH="$B/locale" ;; *) export LOCPATH="$PWD/$B/locale" ;; esac
  fi
  { export LC_ALL=de_DE.UTF-8 TZ="${ZB_TEST_TZ:-Pacific/Kiritimati}"; } 2>/dev/null
  echo "tests under LC_ALL=$LC_ALL TZ=$TZ"
fi

status=0
if [ "$pure" = 1 ]; then
  for p in $pure_programs; do
    filter='*'
    [ "$p" = test_link ] && filter="$pure_link_filter"
    (cd "$B/tests" && "../bin/$p" --gtest_brief=1 --gtest_filter="$filter") || { echo "FAILED: $p"; status=1; }
  done
  stamp "pure tests"
  exit $status
fi

fuzz_pid=
if [ "$sanitize" = 0 ] && [ "$locale" = 0 ] && [ -x scripts/fuzz.sh ] && [ "${ZB_SKIP_FUZZ:-0}" != 1 ]; then
  mkdir -p build-fuzz
  bash scripts/fuzz.sh --short > build-fuzz/fuzz.log 2>&1 &
  fuzz_pid=$!
fi
(cd "$B" && ctest --output-on-failure -j"$jobs" --timeout 900) || status=1
stamp tests
if [ -n "$fuzz_pid" ]; then
  if wait "$fuzz_pid"; then
    echo "fuzz: no crash ($(grep -h 'stat::number_of_executed_units' build-fuzz/fuzz.log | awk '{s+=$2} END {print s+0}') runs)"
  else
    tail -40 build-fuzz/fuzz.log
    echo "fuzz: FAILED (see build-fuzz/fuzz.log)"
    status=1
  fi
  stamp "fuzz (after the tests)"
fi
exit $status
