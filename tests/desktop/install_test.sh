#!/usr/bin/env bash
# Installs the build into a scratch prefix, makes its bin/ read-only, starts
# the installed snipwell on the bench and closes the launcher: the packs come
# from share/snipwell (the title is drawn from them) and the settings land in
# XDG_CONFIG_HOME, never beside the program.
#   install_test.sh BUILD_DIR BENCH_SCRIPT
set -euo pipefail
build=$1 bench=$2
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
chmod a-w "$work/prefix/bin"
export XDG_CONFIG_HOME=$work/config
bash "$bench" run -- bash -c '
    set -euo pipefail
    "$0/prefix/bin/snipwell" & app=$!
    win=$(timeout 30 xdotool search --sync --name "^Snipwell Cutter Joiner 3.0.2.0$" | head -n 1)
    xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
    for i in $(seq 1 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
    ! kill -0 $app 2>/dev/null || { echo "the launcher did not close"; kill $app; exit 1; }
    wait $app
' "$work"
grep -qx 'Default=English' "$work/config/snipwell/Options.ini" \
    || { echo "no language in $work/config/snipwell/Options.ini"; exit 1; }
[ ! -e "$work/prefix/bin/Options.ini" ] || { echo "settings written beside the program"; exit 1; }
echo "installed launcher ran and wrote its settings under XDG_CONFIG_HOME"
