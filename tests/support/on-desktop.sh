#!/usr/bin/env bash
# Runs a test on a small real desktop of its own: an Xvfb screen of 1366 x 768, the
# openbox window manager and a trayer notification area at the bottom right. A
# window manager places, decorates and clips windows that a bare X server leaves alone.
# Each piece gets up to 30 s to come up: the machine may be busy.
# With --compositor first, the xcompmgr compositing manager runs as well: windows are
# then drawn through it, see-through ones blended, and what leaves the screen lingers.
set -euo pipefail
compositor=0
if [ "${1:-}" = "--compositor" ]; then
    compositor=1
    shift
fi
dir=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do [ -s "$dir/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$dir/display")"

openbox >"$dir/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done

if [ "$compositor" = 1 ]; then
    xcompmgr -f >"$dir/xcompmgr.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 600); do pgrep -x xcompmgr >/dev/null && break; sleep 0.05; done
    sleep 0.3
fi

trayer --edge bottom --align right --widthtype request --heighttype pixel --height 24 >"$dir/trayer.log" 2>&1 &
pids+=($!)
for _ in $(seq 600); do xdotool search --classname trayer >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.3 # the tray takes its selection once its window is up

export QT_QPA_PLATFORM=xcb
"$@"
