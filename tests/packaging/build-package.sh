#!/usr/bin/env bash
# Builds the Debian package from a built tree with CPack and unpacks it into a
# scratch root, as dpkg would lay it out on a teacher's machine.
# Usage: build-package.sh <build folder> <work folder>
set -euo pipefail
build="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
if ! (cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1); then
    cat "$work/cpack.log"
    exit 1
fi
shopt -s nullglob
debs=("$work"/tidelark_*.deb)
if [ ${#debs[@]} -ne 1 ]; then
    echo "expected one tidelark_*.deb in $work, found ${#debs[@]}"
    exit 1
fi
dpkg-deb -x "${debs[0]}" "$work/root"
