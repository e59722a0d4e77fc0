#!/usr/bin/env bash
# Installs what is missing, builds Tidelark and runs every test: once in the
# normal build, once with the address and undefined-behaviour sanitizers.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-deps.sh"

# The code keeps one style.
(cd "$ROOT" && clang-format --dry-run --Werror $(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'packaging/*.cpp'))

build_tidelark build -DTIDELARK_TESTS=ON
(cd "$ROOT/build" && ctest --output-on-failure -j"$(nproc)")

build_tidelark build-asan -DTIDELARK_TESTS=ON -DTIDELARK_SANITIZE=ON
(cd "$ROOT/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j"$(nproc)")
