#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program.
set -euo pipefail
# The program runs in the caller's folder, so that relative file names mean what the user typed.
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$top/build"
if [ -x "$top/build/ui/hushwave" ]; then
  exec "$top/build/ui/hushwave" "$@"
fi
# Until the desktop program lands, start the command-line tool.
if [ $# -eq 0 ]; then
  exec "$top/build/cli/hushwave-cli" --help
fi
exec "$top/build/cli/hushwave-cli" "$@"
