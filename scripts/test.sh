#!/usr/bin/env bash
# Every check CI runs, each stage ending in one PASSED/FAILED line (a summary closes the run):
#   clang    the clang build (scripts/build.sh, warnings as errors) and every test through CTest
#   tidy     clang-tidy over our sources from that build's compile database (scripts/tidy.sh)
#   package  the README's package build (preset "package"), packed and checked by shell_package_test
#   sanitize the g++ build with AddressSanitizer, UndefinedBehaviorSanitizer and libstdc++ assertions
#            (preset "gcc-asan", warnings as errors) and every test in it, the Qt programs' too
#   windows  the Qt-free half and tally-table.exe built with MinGW-w64 (preset "mingw", warnings as
#            errors), its tests and the tool's zip run under Wine
# Name stages to run only those (e.g. `scripts/test.sh clang`); all run by default, and a failed stage
# does not stop the later ones, so one run reports every finding.
set -uo pipefail
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
cd "$(dirname "$0")/.."
src=$PWD
"$src/scripts/deps.sh" || exit 1

stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(clang tidy package sanitize windows)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The package build compiles what the clang build compiled, in another folder: the cache may hand one
  # folder's objects to the other (their debug information then names the first folder, which is harmless).
  export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
fi

stage_clang() {
  # Each fuzz target replays its corpus and explores for 20 s: enough to catch a fault of a change on
  # the paths the corpus reaches; longer hunts are for a run of their own (TELLARY_FUZZ_SECONDS).
  scripts/build.sh -DTELLARY_WERROR=ON -DTELLARY_FUZZ_SECONDS="${TELLARY_FUZZ_SECONDS:-20}" &&
    ctest --preset clang
}
stage_tidy() {
  scripts/tidy.sh build
}
stage_package() {
  # Exactly the README's recipe; then the package test alone is added to that build and packs it.
  cmake --preset package "${launcher[@]}" -DTELLARY_WERROR=ON -DTELLARY_TESTS=OFF >/dev/null &&
    cmake --build --preset package &&
    cmake -S . -B build-pkg -DTELLARY_TESTS=ON >/dev/null &&
    cmake --build build-pkg --target shell_package_test &&
    (cd build-pkg && QT_QPA_PLATFORM=offscreen ctest -R '^shell_package_test$' --output-on-failure --timeout 600)
}
stage_sanitize() {
  # Three tests are left to the clang and package stages, which run them already: the formatting
  # check, which no compiler changes; the package test, which would pack sanitized binaries nobody
  # ships; and the notes' time budgets (notes_scale_test), which measure speed, not memory, and which
  # the sanitizers' slowdown breaks (the notes code runs here under the other notes tests).
  cmake --preset gcc-asan "${launcher[@]}" -DTELLARY_WERROR=ON >/dev/null &&
    cmake --build --preset gcc-asan &&
    ctest --preset gcc-asan-all -E '^(clang_format|shell_package_test|notes_scale_test)$'
}
stage_windows() {
  # Wine keeps its prefix inside the build folder; its first start (making the prefix) is slow, so it
  # is made once before the build runs the tool, and one Wine server stays up for all the tests.
  cmake --preset mingw "${launcher[@]}" -DTELLARY_WERROR=ON >/dev/null || return 1
  export WINEPREFIX=$src/build-mingw/wine WINEDEBUG=-all
  [ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1 || return 1
  wineserver -p
  # A first program brings the server's services up before tests start side by side.
  wine cmd /c exit >/dev/null 2>&1 || true
  local rc=0
  { cmake --build --preset mingw --target noqt_tests && ctest --preset mingw; } || rc=1
  wineserver -k
  return $rc
}

# The processor seconds the script's finished children have used so far (user + system), so each stage
# reports how much work it is as well as how long it took on this machine's load.
cpu_seconds() {
  # `times` must run in this shell, not in a $(...) subshell that has no finished children of its own.
  times >"$times_file"
  CPU=$(tail -n 1 "$times_file" | awk '{ t = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] } printf "%d", t }')
}
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT

failed=()
summary=()
for s in "${stages[@]}"; do
  declare -F "stage_$s" >/dev/null || { echo "unknown stage: $s (clang, tidy, package, sanitize, windows)" >&2; exit 2; }
  echo "=== stage $s: starting at $(date -u +%H:%M:%S)"
  start=$SECONDS
  cpu_seconds
  cpu=$CPU
  if "stage_$s"; then result=PASSED; else result=FAILED; failed+=("$s"); fi
  cpu_seconds
  line="=== stage $s: $result in $((SECONDS - start)) s ($((CPU - cpu)) s of processor time)"
  echo "$line"
  summary+=("$line")
done
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "=== FAILED: ${failed[*]}"
  exit 1
fi
echo "=== all stages passed"
