#!/usr/bin/env bash
# Start-up time as a user waits for it: from starting `zbdt` (no arguments)
# to its window's first complete frame (every picture and text of the start
# screen drawn), under a virtual X server (Xvfb), side by side with a bare Qt
# Widgets window built by the same compiler (bench/startup/barewindow.cpp).
# The runs alternate, the program first, so each pair shares the machine's
# load; the result is the ratio of each pair (program / bare window) as
# min / median / max, with the times themselves (the time to the window's
# map beside them).
#   scripts/startup-bench.sh [--runs N] [--no-build]
# Builds in build-release/ (Release, as scripts/bench.sh), or uses
# $ZB_BUILD_DIR as it is with --no-build. Both programs run as on a desktop:
# from a folder of their own, with a home, a runtime folder and a session bus
# of their own, and nothing else in their environment. The clock is
# bench/startup/framewait.cpp: it starts the program, notes the map of its
# first top-level window, takes a picture of the window each time it is
# drawn on until it has stayed unchanged for half a second, and gives the
# time the last picture was first seen.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=15
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: scripts/startup-bench.sh [--runs N] [--no-build]" >&2; exit 2 ;;
  esac
done
B="${ZB_BUILD_DIR:-build-release}"
# A build folder given relative is taken from the checkout's top.
case "$B" in /*) ;; *) B="$PWD/$B" ;; esac
if [ "$build" = 1 ]; then
  bash scripts/install-deps.sh >/dev/null
  ZB_BUILD_TYPE=Release ZB_BUILD_DIR="$B" ZB_BUILD_ONLY="zbdt zbdt-window zb_assets startup_bare_window startup_framewait" \
    bash scripts/build.sh -DZB_BUILD_BENCH=ON
fi
bin="$B/bin"
for p in zbdt zbdt-cli zbdt-window startup_bare_window startup_framewait; do
  [ -x "$bin/$p" ] || { echo "startup-bench: $bin/$p is missing (build with -DZB_BUILD_BENCH=ON)" >&2; exit 2; }
done

# The program as a user starts it: its own folder with its dictionary and
# pictures, no config.txt (the defaults: the taller window with the banner),
# a home and runtime folder of its own.
work=$(mktemp -d /tmp/zb-startup-XXXXXX)
xvfb_pid=
bus_pid=
cleanup() {
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/prog" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
cp "$bin"/zbdt "$bin"/zbdt-cli "$bin"/zbdt-window "$bin"/EN.dictionary "$work/prog/"
cp -r "$bin/Fonts" "$work/prog/"
cp "$bin/startup_bare_window" "$work/prog/"

# A virtual X server on a free display number.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "startup-bench: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 2; }

# A session bus, as every desktop has one: without it, the desktop's
# accessibility support in both programs would try to start one each time.
dbus-daemon --session --fork --print-address=4 --print-pid=5 4> "$work/bus" 5> "$work/buspid"
bus_pid=$(cat "$work/buspid")

run() {
  env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=":$(cat "$work/display")" \
    DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")" LANG=C.UTF-8 "$bin/startup_framewait" --timeout 60 "$@"
}
# One start of each before the clock runs: the files come into the page cache
# and the font cache is built, as on any machine that has run a program once.
run "$work/prog/zbdt" > /dev/null
run "$work/prog/startup_bare_window" > /dev/null

echo "run  zbdt frame ms  bare frame ms  ratio   (zbdt map ms  bare map ms)"
results="$work/results"
: > "$results"
for i in $(seq "$runs"); do
  read -r pm pf _ <<< "$(run "$work/prog/zbdt")"
  read -r bm bf _ <<< "$(run "$work/prog/startup_bare_window")"
  r=$(awk -v p="$pf" -v b="$bf" 'BEGIN { printf "%.2f", p / b }')
  printf '%3d  %13.1f  %13.1f  %5s   (%11.1f  %11.1f)\n' "$i" "$pf" "$bf" "$r" "$pm" "$bm"
  echo "$pf $bf $r $pm $bm" >> "$results"
done
summary() { # column: min / median / max
  sort -g -k"$1","$1" "$results" | awk -v c="$1" '{ v[NR] = $c } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%s / %s / %s", v[1], m, v[NR] }'
}
echo "zbdt, exec to first complete frame (ms):        $(summary 1)"
echo "bare window, exec to first complete frame (ms): $(summary 2)"
echo "zbdt, exec to mapped (ms):                      $(summary 4)"
echo "bare window, exec to mapped (ms):               $(summary 5)"
echo "ratio min / median / max:                       $(summary 3)   (target <= 1.3; load average $(cut -d' ' -f1-3 /proc/loadavg))"
