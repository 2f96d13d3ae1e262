#!/usr/bin/env bash
# Builds the program and its tables, then starts it where the tables are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd build
exec ./tellary
