#!/usr/bin/env bash
# Runs a test in a Wayland session of its own: a headless Weston compositor of
# 1366 x 768 with a desktop shell, and with --xwayland the X server that GNOME
# and KDE offer beside it. The session's variables are set as a desktop sets
# them; QT_QPA_PLATFORM is left unset, so the program chooses by itself.
# Usage: on-weston.sh [--xwayland] <command> [arguments...]
set -euo pipefail
xwayland=()
if [ "${1:-}" = --xwayland ]; then
    xwayland=(--xwayland)
    shift
fi
dir=$(mktemp -d)
chmod 700 "$dir"
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
# XWayland keeps its socket where every X server does; a fresh machine may lack the folder.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || true

export XDG_RUNTIME_DIR="$dir"
weston --backend=headless-backend.so "${xwayland[@]}" --width=1366 --height=768 --socket=wayland-test \
    --idle-time=0 --log="$dir/weston.log" >"$dir/weston.out" 2>&1 &
pid=$!
# A loaded machine may take its time: up to a minute for the compositor and its X server.
ready() {
    [ -S "$dir/wayland-test" ] || return 1
    [ ${#xwayland[@]} -eq 0 ] || grep -q 'xserver listening on display' "$dir/weston.log"
}
for _ in $(seq 600); do
    ready && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if ! ready; then
    echo "the compositor did not come up:"
    cat "$dir/weston.out" "$dir/weston.log"
    exit 1
fi

unset DISPLAY QT_QPA_PLATFORM
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-test
if [ ${#xwayland[@]} -gt 0 ]; then
    DISPLAY="$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$dir/weston.log" | head -n 1)"
    export DISPLAY
fi
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || { echo "--- compositor log"; cat "$dir/weston.log"; }
exit "$status"
