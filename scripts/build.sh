#!/usr/bin/env bash
# Sets up the machine (scripts/setup.sh) and builds Veltoro into build/ (or $VELTORO_BUILD_DIR).
# Usage: scripts/build.sh [BUILD_TYPE [CMAKE_OPTION...]], e.g. Release -DVELTORO_SANITIZE=address
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTORO_BUILD_DIR:-$top/build}"
type="${1:-Release}"
shift || true

bash "$top/scripts/setup.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
