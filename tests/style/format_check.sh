#!/usr/bin/env bash
# Fails when a C++ source file is not in the house style (.clang-format); `make format`
# rewrites them. Exit 77 (skipped) where clang-format or the sources' list is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.cpp' '*.hpp' ':!tests/layering/violation')
else
  files=$(find src tools tests bench -name '*.cpp' -o -name '*.hpp' | grep -v '^tests/layering/violation')
fi
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
echo "$(echo "$files" | wc -l) files in the house style"
