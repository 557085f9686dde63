#!/usr/bin/env bash
# Builds Snipwell (installing what it needs) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
bash "$root/scripts/build.sh"
exec "${SNIPWELL_BUILD_DIR:-$root/build}/bin/snipwell" "$@"
