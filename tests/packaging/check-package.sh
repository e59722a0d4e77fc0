#!/usr/bin/env bash
# Checks the Debian package made by build-package.sh: its name and fields, that
# it depends on what the program needs at run time and on nothing for building,
# its exact list of files, the menu entry, the AppStream data, the icons (the
# scalable one must look like the drawn ones), the ring, the licence, and what
# lintian says.
# Usage: check-package.sh <work folder> <expected file list>
set -uo pipefail
work="$1"
expected_files="$2"
root="$work/root"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

arch="$(dpkg --print-architecture)"
deb="$work/tidelark_3.1104_${arch}.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tidelark ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = 3.1104 ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# Depends: package names only, one a line.
depends="$(field Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/[[:space:]]//g' | sed '/^$/d' | sort -u)"
for needed in libqt6widgets6 libqt6multimedia6 libsqlcipher0 libcurl4 gstreamer1.0-plugins-base \
    gstreamer1.0-plugins-good qt6-translations-l10n fonts-noto-cjk fonts-arphic-ukai; do
    grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
grep -E -- '-dev$|^cmake$|^g\+\+|^libgtest|^libbenchmark' <<<"$depends" && fail "Depends names build-time packages"
# Qt's Wayland platform, for a Wayland session whose X server lets nobody in.
grep -qw qt6-wayland <<<"$(field Recommends)" || fail "Recommends lacks qt6-wayland"
# Every library the executable and its own libraries load comes from a package it depends on.
exe="$root/usr/bin/Tidelark3.1104"
# (usr-merged: a library found under /lib may be registered under /usr/lib.)
owner_of() {
    local path="$1" candidate
    for candidate in "$path" "/usr$path" "$(readlink -f "$path")"; do
        dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 | grep . && return
    done
}
for elf in "$exe" "$root"/usr/lib/tidelark/*.so; do
    for lib in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        path="$(ldd "$elf" | awk -v l="$lib" '$1 == l && $2 == "=>" { print $3 } $1 ~ ("/" l "$") { print $1 }' | head -n1)"
        owner="$(owner_of "$path")"
        [ -n "$owner" ] || { fail "no package on this machine holds $lib ($path), needed by ${elf#"$root"/}"; continue; }
        grep -qx "$owner" <<<"$depends" || fail "$lib of ${elf#"$root"/} comes from $owner, which Depends lacks"
    done
done
# The network is loaded at the first fetch, never at start.
readelf -d "$exe" | grep -q 'NEEDED.*libcurl' && fail "the executable links libcurl"
readelf -d "$exe" | grep -qE 'RPATH|RUNPATH' && fail "the executable keeps a build-time library path"

# Exactly these files, nothing from the build or the tests.
actual="$(cd "$root" && find . -type f -printf '%P\n' | sort)"
if ! diff <(sort "$expected_files") <(echo "$actual") >"$work/files.diff"; then
    fail "files differ from the expected list (< expected, > packaged):"
    cat "$work/files.diff"
fi
[ -x "$exe" ] || fail "the executable is not executable"

# The menu entry.
desktop="$root/usr/share/applications/Tidelark3.1104.desktop"
desktop-file-validate "$desktop" | grep -E 'error|warning' && fail "desktop-file-validate complains"
for line in 'Exec=/usr/bin/Tidelark3.1104' 'TryExec=/usr/bin/Tidelark3.1104' 'Icon=tidelark' \
    'Categories=Education;Utility;' 'Name=Tidelark' 'Type=Application'; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
grep -q '^Name\[zh_CN\]=..*' "$desktop" || fail "the desktop entry has no Chinese name"

# The AppStream data, and that it names this menu entry and executable.
metainfo="$root/usr/share/metainfo/org.tidelark.Tidelark.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || {
    fail "appstreamcli validate:"
    cat "$work/appstream.log"
}
grep -qF '<launchable type="desktop-id">Tidelark3.1104.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch Tidelark3.1104.desktop"
grep -qF '<binary>Tidelark3.1104</binary>' "$metainfo" || fail "the metainfo does not provide the executable"

# Icons: every PNG has the size its folder says, and the scalable icon drawn by an
# SVG renderer looks like each of them (a changed colour or a moved stroke gives
# an error about four times the threshold).
icons="$root/usr/share/icons/hicolor"
svg="$icons/scalable/apps/tidelark.svg"
for png in "$icons"/*x*/apps/tidelark.png; do
    size="$(basename "$(dirname "$(dirname "$png")")")"
    n="${size%x*}"
    file -b "$png" | grep -q "PNG image data, $n x $n," || fail "$png is not a ${size} PNG: $(file -b "$png")"
    rsvg-convert -w "$n" -h "$n" "$svg" -o "$work/svg-$n.png" || { fail "rsvg-convert cannot draw $svg"; continue; }
    convert "$png" -background '#808080' -alpha remove "$work/drawn-$n.png"
    convert "$work/svg-$n.png" -background '#808080' -alpha remove "$work/svg-flat-$n.png"
    error="$(compare -metric RMSE "$work/drawn-$n.png" "$work/svg-flat-$n.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')"
    awk -v e="$error" 'BEGIN { exit !(e != "" && e < 0.03) }' ||
        fail "the scalable icon differs from the ${size} one (RMSE '${error}')"
done

# The ring: a short MP3.
ring="$root/usr/share/tidelark/rings/chime.mp3"
[ "$(soxi -t "$ring" 2>/dev/null)" = mp3 ] || fail "$ring is not an MP3"
awk -v d="$(soxi -D "$ring" 2>/dev/null)" 'BEGIN { exit !(d >= 1 && d <= 5) }' || fail "the ring is not 1 to 5 seconds long"

# The licence, and no ldconfig run for the ring's private library folder.
cmp -s "$root/usr/share/doc/tidelark/copyright" /dev/null && fail "the copyright file is empty"
grep -qx 'License: GPL-3+' "$root/usr/share/doc/tidelark/copyright" || fail "the copyright file names no GPL-3+"
grep -qF '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "the metainfo names no licence"
rm -rf "$work/control" && dpkg-deb -e "$deb" "$work/control"
grep -l ldconfig "$work/control"/* && fail "a maintainer script or trigger runs ldconfig"

# Debian's own checker, as school IT runs it: no error and no warning.
if ! lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1; then
    fail "lintian:"
    cat "$work/lintian.log"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "package checks passed"
