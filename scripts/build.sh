#!/usr/bin/env bash
# Configures and builds everything into ./build: CMake preset "clang" (clang++, RelWithDebInfo, tests,
# benchmarks and the fuzz targets). Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/deps.sh"
launcher=()
# A compiler cache, where one is installed, makes rebuilds in several checkouts cheap.
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset clang "${launcher[@]}" "$@" >/dev/null
cmake --build --preset clang
