#!/usr/bin/env bash
# Builds everything and runs every test (unit, program and fuzz tests) through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j2
