#!/usr/bin/env bash
# Installs what is missing, builds, and starts the Zarn Brontil Diagnostic Tool.
# Arguments are passed to the program. Only the programs a user starts are
# built (the tool, its window program, the dictionary and pictures beside
# them, and the simulated unit); scripts/test.sh builds the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
ZB_BUILD_ONLY="zbdt zbdt-window zb_assets unitsim" bash scripts/build.sh
exec build/bin/zbdt "$@"
