#!/usr/bin/env bash
# `cmake --install` to a prefix of the school's choosing: the same files as the
# package, under that prefix, and a menu entry that starts the executable there.
# Usage: check-install.sh <build folder> <work folder> <expected file list>
set -uo pipefail
build="$1"
work="$2"
expected_files="$3"
prefix="$work/opt/school"
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

actual="$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
if ! diff <(sed 's|^usr/||' "$expected_files" | sort) <(echo "$actual"); then
    fail "installed files differ from the package's (< expected, > installed)"
fi
desktop="$prefix/share/applications/Tidelark3.1104.desktop"
desktop-file-validate "$desktop" | grep -E 'error|warning' && fail "desktop-file-validate complains"
grep -qxF "Exec=$prefix/bin/Tidelark3.1104" "$desktop" || fail "Exec is not $prefix/bin/Tidelark3.1104: $(grep ^Exec= "$desktop")"
[ -x "$prefix/bin/Tidelark3.1104" ] || fail "no executable in $prefix/bin"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "install checks passed"
