#!/usr/bin/env bash
# Lays out every tracked C++ file (.cpp, .h) by .clang-format, in place. scripts/lint.sh checks
# the same files the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | sort -zu | xargs -0 -r clang-format -i
