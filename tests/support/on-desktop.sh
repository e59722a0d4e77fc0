#!/usr/bin/env bash
# Runs a test on a small real desktop of its own: an Xvfb screen of 1366 x 768, the
# openbox window manager and a trayer notification area at the bottom right. A
# window manager places, decorates and clips windows that a bare X server leaves alone.
# Each piece gets up to 30 s to come up: the machine may be busy.
# With --compositor first, the xcompmgr compositing manager runs as well: windows are
# then drawn through it, see-through ones blended, and what leaves the screen lingers.
# With --wm kwin first, KDE's window manager kwin_x11 takes openbox's place, compositing
# as on a KDE desktop, with a session bus and a home of its own. Where it cannot start
# the test is skipped (exit code 77) and the reason said.
set -euo pipefail
compositor=0
wm=openbox
while [ $# -gt 0 ]; do
    case "$1" in
    --compositor) compositor=1 ;;
    --wm) wm=$2; shift ;;
    *) break ;;
    esac
    shift
done
case "$wm" in
openbox) ;;
kwin)
    if [ "$compositor" = 1 ]; then
        echo "on-desktop: kwin composites by itself; --compositor is for openbox" >&2
        exit 2
    fi
    if ! command -v kwin_x11 >/dev/null; then
        echo "on-desktop: SKIP: kwin_x11 is not installed (Debian's kwin-x11, see scripts/install-deps.sh)" >&2
        exit 77
    fi
    ;;
*)
    echo "on-desktop: unknown window manager $wm (openbox or kwin)" >&2
    exit 2
    ;;
esac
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

# Starts a part of the desktop and waits until the check says it is up; one that
# is not up after 30 s, or has ended, is started again (a busy machine has been seen to lose one),
# and what it said is shown. After three tries the test itself says what is missing.
start_up() {
    local name=$1 check=$2
    shift 2
    for attempt in 1 2 3; do
        "$@" >>"$dir/$name.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 300); do
            "$check" && return 0
            kill -0 "${pids[-1]}" 2>/dev/null || break # it gave up: no use waiting
            sleep 0.1
        done
        echo "on-desktop: $name is not up (try $attempt); it said:" >&2
        cat "$dir/$name.log" >&2
        kill "${pids[-1]}" 2>/dev/null || true
    done
}

window_manager_up() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window
}

# KWin, once it has taken the screen over: its check window carries its name.
kwin_up() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-fA-F]*') || return 1
    xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"KWin"'
}

if [ "$wm" = kwin ]; then
    # KWin looks for its services on the session bus, and writes its settings and caches
    # into the home: both its own, never the developer's.
    # The services the bus starts for it (its shortcuts) get the same home.
    mkdir -p "$dir/kwin-home" "$dir/run"
    chmod 700 "$dir/run"
    kde_home=(env HOME="$dir/kwin-home" XDG_CONFIG_HOME="$dir/kwin-home/.config" XDG_CACHE_HOME="$dir/kwin-home/.cache"
        XDG_DATA_HOME="$dir/kwin-home/.local/share" XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=xcb)
    "${kde_home[@]}" dbus-daemon --session --nofork --print-address=4 4>"$dir/bus" >"$dir/dbus.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 600); do [ -s "$dir/bus" ] && break; sleep 0.05; done
    start_up kwin kwin_up "${kde_home[@]}" DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$dir/bus")" kwin_x11 --replace
    if ! kwin_up; then
        echo "on-desktop: SKIP: kwin_x11 did not come up on this machine's virtual screen" >&2
        exit 77
    fi
else
    start_up openbox window_manager_up openbox
fi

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

# The tray is up once it holds the selection.
start_up trayer tray_owned trayer --edge bottom --align right --widthtype request --heighttype pixel --height 24

export QT_QPA_PLATFORM=xcb
"$@"
