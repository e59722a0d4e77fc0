#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Tidelark.
# Usage: install-deps.sh [--build-only]
#   --build-only  only what building the program and its Debian package needs
#                 (scripts/package.sh): no test tools, no desktop to test on.
set -euo pipefail

# Building the program and its package.
build_packages=(
    cmake g++ pkg-config make
    qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libgl1-mesa-dev
    libxcb1-dev # whether a Wayland session's X server lets the program in
    libsqlcipher-dev libcurl4-openssl-dev libssl-dev libyaml-cpp-dev
    dpkg-dev file # the package: the libraries it depends on, found by dpkg-shlibdeps among the files file(1) reads
)
# Running it here, and testing it.
test_packages=(
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n qt6-qpa-plugins
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-noto-cjk fonts-arphic-ukai
    openssl
    nginx-light apache2-utils # the school feed: a real web server for its tests, ab for its benchmark
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth trayer openbox xcompmgr x11-apps x11-utils xdotool imagemagick
    sox libsox-fmt-mp3 lame desktop-file-utils appstream
    clang-format python3 python3-yaml
    librsvg2-bin lintian # the package test: draws the scalable icon, Debian's checks
    weston xwayland qt6-wayland # the Wayland tests: a headless compositor, with and without an X server
    dbus-daemon python3-dbus python3-gi # the tests on D-Bus: a private session bus, a watcher and a portal
)
# KDE's window manager for the front tests, with its window frames, and nothing of the
# Plasma desktop its package recommends.
lean_packages=(kwin-x11 kwin-style-breeze)

packages=("${build_packages[@]}")
lean=()
case "${1:-}" in
--build-only) ;;
"")
    packages+=("${test_packages[@]}")
    lean=("${lean_packages[@]}")
    ;;
*)
    sed -n '2,5p' "$0"
    exit 2
    ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
missing_lean=()
for p in "${lean[@]}"; do
    installed "$p" || missing_lean+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]} ${missing_lean[*]}"
# Another apt (the desktop's updater, say) may hold the lock: wait for it, up to ten minutes.
wait_lock=(-o DPkg::Lock::Timeout=600)
"${sudo_cmd[@]}" apt-get "${wait_lock[@]}" update -qq
if [ ${#missing[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait_lock[@]}" install -y -qq "${missing[@]}"
fi
if [ ${#missing_lean[@]} -gt 0 ]; then
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "${wait_lock[@]}" install -y -qq \
        --no-install-recommends "${missing_lean[@]}"
fi
