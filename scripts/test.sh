#!/usr/bin/env bash
# Installs what is missing, builds Veltoro and runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELTORO_BUILD_DIR:-$top/build}"
bash "$top/scripts/build.sh" Release
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
