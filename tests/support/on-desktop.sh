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

# Whether a notification area holds the screen's tray selection.
tray_owned() {
    /usr/bin/python3 - <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
sys.exit(0 if d and x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)) else 1)
PY
}

# The tray is up once it holds the selection; one that has not taken it after a
# while is started again (a busy machine has been seen to lose one).
for attempt in 1 2 3; do
    trayer --edge bottom --align right --widthtype request --heighttype pixel --height 24 >>"$dir/trayer.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 300); do tray_owned && break; sleep 0.1; done
    tray_owned && break
    echo "on-desktop: the tray has no selection after 30 s (try $attempt); trayer said:" >&2
    cat "$dir/trayer.log" >&2
    kill "${pids[-1]}" 2>/dev/null || true
done

export QT_QPA_PLATFORM=xcb
"$@"
