#!/usr/bin/env bash
# Installs what the build lacks, builds Tidelark and makes its Debian package,
# build/tidelark_<version>_<architecture>.deb. Extra arguments go to CMake, for
# example a school's own servers: -DTIDELARK_NEWS_URL=http://news.school.example/
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
# What the build and the package need, not the tests' tools.
"$ROOT/scripts/install-deps.sh" --build-only
# Only what the package holds: no tests, no benchmarks.
build_tidelark build -DTIDELARK_TESTS=OFF "$@"
(cd "$ROOT/build" && cpack -G DEB >/dev/null)
ls "$ROOT"/build/tidelark_*.deb
