#!/usr/bin/env bash
# Installs what is missing, builds Veltoro (Release) and starts it.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$top/scripts/build.sh" Release
exec "${VELTORO_BUILD_DIR:-$top/build}/src/veltoro" "$@"
