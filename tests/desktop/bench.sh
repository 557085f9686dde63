#!/usr/bin/env bash
# The desktop test bench: an X server (Xvfb), a real window manager (openbox)
# and a compositing manager (xcompmgr), so skinned windows, their shapes and
# their translucent shadows are shown as on a user's desktop, and xdotool
# gives them real input.
#
#   bench.sh start DIR [--owner PID] [--no-compositor]
#       starts the three, writes DIR/display (":N"), prints DISPLAY=:N;
#       with --owner, a watchdog stops the bench when that process ends
#   bench.sh stop DIR                     stops what start started
#   bench.sh compositor-off DIR | compositor-on DIR
#   bench.sh run [--no-compositor] -- COMMAND...
#       start, run COMMAND with DISPLAY set, stop; exits with COMMAND's status
#
# Each bench takes a free display number of its own (Xvfb -displayfd), so
# benches of parallel tests and of other checkouts never meet.
set -euo pipefail

die() { echo "bench.sh: $*" >&2; exit 2; }

wait_until() { # tries command...
    local tries=$1; shift
    for ((i = 0; i < tries; i++)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

compositor_running() { DISPLAY=$1 xwininfo -root -tree 2>/dev/null | grep -q '"xcompmgr"'; }
wm_running() { DISPLAY=$1 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

start_compositor() { # dir
    local display; display=$(cat "$1/display")
    DISPLAY=$display setsid xcompmgr >"$1/xcompmgr.log" 2>&1 &
    echo $! >"$1/xcompmgr.pid"
    wait_until 100 compositor_running "$display" || die "xcompmgr did not start on $display"
}

stop_pid() { # file
    [ -f "$1" ] || return 0
    local pid; pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$1"
}

start() {
    local dir=$1; shift
    local owner="" compositor=1
    while [ $# -gt 0 ]; do
        case $1 in
            --owner) owner=$2; shift 2 ;;
            --no-compositor) compositor=0; shift ;;
            *) die "unknown option $1" ;;
        esac
    done
    for tool in Xvfb openbox xcompmgr xdotool xwininfo xprop; do
        command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup-deps.sh installs it)"
    done
    mkdir -p "$dir"
    exec 3>"$dir/displayfd"
    setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    exec 3>&-
    wait_until 100 test -s "$dir/displayfd" || die "Xvfb did not start (see $dir/xvfb.log)"
    local display=":$(head -n1 "$dir/displayfd" | tr -d '[:space:]')"
    echo "$display" >"$dir/display"

    DISPLAY=$display setsid openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    echo $! >"$dir/openbox.pid"
    wait_until 100 wm_running "$display" || die "openbox did not start on $display"
    [ "$compositor" = 1 ] && start_compositor "$dir"

    if [ -n "$owner" ]; then
        # Stops the bench when its owner ends, however it ends.
        (
            while kill -0 "$owner" 2>/dev/null && [ -f "$dir/xvfb.pid" ]; do sleep 1; done
            [ -f "$dir/xvfb.pid" ] && "$0" stop "$dir"
        ) >/dev/null 2>&1 </dev/null &
        disown
    fi
    echo "DISPLAY=$display"
}

stop() {
    local dir=$1
    stop_pid "$dir/xcompmgr.pid"
    stop_pid "$dir/openbox.pid"
    stop_pid "$dir/xvfb.pid"
}

case ${1:-} in
    start) [ $# -ge 2 ] || die "usage: bench.sh start DIR [--owner PID] [--no-compositor]"; shift; start "$@" ;;
    stop) [ $# -eq 2 ] || die "usage: bench.sh stop DIR"; stop "$2" ;;
    compositor-off) stop_pid "$2/xcompmgr.pid" ;;
    compositor-on) compositor_running "$(cat "$2/display")" || start_compositor "$2" ;;
    run)
        shift
        opts=()
        while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
        [ "${1:-}" = "--" ] && shift
        [ $# -gt 0 ] || die "usage: bench.sh run [--no-compositor] -- COMMAND..."
        dir=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-bench.XXXXXX")
        trap 'stop "$dir"; rm -rf "$dir"' EXIT
        start "$dir" "${opts[@]}" >/dev/null
        set +e
        DISPLAY=$(cat "$dir/display") "$@"
        exit $?
        ;;
    *) die "usage: bench.sh start|stop|compositor-off|compositor-on|run ..." ;;
esac
