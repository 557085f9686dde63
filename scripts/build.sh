#!/usr/bin/env bash
# Configures and builds into ./build (or $SNIPWELL_BUILD_DIR).
set -euo pipefail
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "$0")/.." && pwd)}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SNIPWELL_BUILD_DIR:-$root/build}
bash "$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
