#!/usr/bin/env bash
# Fails when a C or C++ file under src/, tests/ or bench/ differs from the root .clang-format.
# Prints the files that differ; `clang-format -i FILE` mends one.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"
mapfile -t files < <(find src tests bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -type f | sort)
report="$(clang-format --dry-run --Werror "${files[@]}" 2>&1)" && status=0 || status=$?
if [ "$status" -ne 0 ]; then
  # clang-format names each file at the start of its first differing line: "FILE:LINE:COL: error: ..."
  printf '%s\n' "$report" | grep -E '^[^ ]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  echo "format: files differ from .clang-format (run clang-format -i on them)"
  exit 1
fi
echo "format: ${#files[@]} files match .clang-format"
