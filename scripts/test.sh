#!/usr/bin/env bash
# Installs what is missing, builds Tidelark and runs every test: once in the
# normal build, once with the address and undefined-behaviour sanitizers; between
# them the program and the platform's tests on the plain platform folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-deps.sh"

# The code keeps one style.
(cd "$ROOT" && clang-format --dry-run --Werror $(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'packaging/*.cpp'))

build_tidelark build -DTIDELARK_TESTS=ON
(cd "$ROOT/build" && ctest --output-on-failure -j"$(nproc)")

# The plain platform folder, the fallback on Qt and the standard library alone, keeps
# building and keeping the platform's promises: only the program and the platform's
# tests, run from their folder.
plain=(-DTIDELARK_TESTS=ON -DTIDELARK_PLATFORM=plain)
if command -v ccache >/dev/null; then
    plain+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$ROOT" -B "$ROOT/build-plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${plain[@]}" >/dev/null
cmake --build "$ROOT/build-plain" -j2 --target Tidelark3.1104 platform_tests bellclock_tests
(cd "$ROOT/build-plain/tests/platform" && ctest --output-on-failure -j2)

build_tidelark build-asan -DTIDELARK_TESTS=ON -DTIDELARK_SANITIZE=ON
(cd "$ROOT/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
