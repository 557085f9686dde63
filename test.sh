#!/usr/bin/env bash
# Builds Snipwell with its tests (installing what it needs) and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${SNIPWELL_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
