#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
if [ -x build/ui/hushwave ]; then
  exec build/ui/hushwave "$@"
fi
# Until the desktop program lands, start the command-line tool.
if [ $# -eq 0 ]; then
  exec build/cli/hushwave-cli --help
fi
exec build/cli/hushwave-cli "$@"
