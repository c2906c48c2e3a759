#!/usr/bin/env bash
# Checks the code without running it, and fails on any finding:
#  1. every tracked C++ file is laid out as .clang-format says (scripts/format.sh lays it out);
#  2. clang-tidy's checks (.clang-tidy) pass over every translation unit of a normal build with
#     the tests, configured in build-lint (configured only: no source of ours is generated, and
#     Qt's generated moc files are not ours to check). The units run side by side, one per core.
#     The functions that exceeded the readability budget when it was set are listed in
#     scripts/lint-budget (scripts/lintbudget.py applies the list); a run over every unit names
#     those that meet it now, to be taken off.
# HUSHWAVE_LINT_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${HUSHWAVE_LINT_BUILD:-build-lint}"

# Translation units whose findings wait for the window's rewrite to land; they are checked again
# once they leave this list. Keep it empty otherwise.
pending=()

for tool in clang-format clang-tidy; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 2
  fi
done

status=0

mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h' | sort -zu)
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint: the layout above differs from .clang-format; scripts/format.sh lays the files out" >&2
  status=1
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHUSHWAVE_BUILD_TESTS=ON >/dev/null
mapfile -t units < <(python3 - "$build" "${pending[@]}" <<'EOF'
import json, os, sys
build, pending = os.path.abspath(sys.argv[1]), set(sys.argv[2:])
units = set()
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if not path.startswith(build + os.sep):  # what the build generates is not checked
        units.add(os.path.relpath(path))
print("\n".join(sorted(units - pending)))
EOF
)

# A unit that passed once is not checked again while nothing it is made of has changed: the key
# (scripts/lintkey.py) hashes clang-tidy's version and binary, the .clang-tidy files, the unit's
# compile command, its preprocessed text with comments, macros and #include lines, and the bytes
# of every file it reads, with the clone's folder left out. clang-tidy's verdict is a function of
# exactly these, so a unit found here would pass again; only passes are kept, so a finding is
# always reported afresh. Passes are remembered in two places:
#  - scripts/lint-passed, committed: the keys of every unit of the tree as it was last linted in
#    full. A run in which every unit passes rewrites it, so that a commit carries the record of
#    its own lint and a fresh clone on a machine with the same tools and libraries checks only
#    what changed since; on another machine the keys differ and everything is checked.
#  - a cache outside the clone (HUSHWAVE_LINT_CACHE, "none" to check every unit and leave
#    scripts/lint-passed alone), for the developer's runs in between. Keys unused for 30 days are
#    dropped.
cache="${HUSHWAVE_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/hushwave/lint}"
if [ "$cache" = none ]; then
  cache=
else
  mkdir -p "$cache"
  find "$cache" -type f -mtime +30 -delete
fi

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Each unit writes its findings to a log of its own, so that units running at the same time do
# not interleave their lines; a unit with findings leaves its name in failed.
printf '%s\0' "${units[@]}" | xargs -0 -r -P "$(nproc)" -I{} sh -c '
  log="$2/$(printf %s "$4" | tr / _).log"
  key=
  if [ -n "$3" ] && key=$(python3 scripts/lintkey.py "$1" "$4" --quiet "-warnings-as-errors=*") &&
    [ -e "$3/$key" ]; then
    touch "$3/$key"
    echo "$4" >>"$2/cached"
    echo "$key" >>"$2/passed"
  elif [ -n "$key" ] && grep -qx "$key" scripts/lint-passed 2>/dev/null; then
    : >"$3/$key"
    echo "$4" >>"$2/cached"
    echo "$key" >>"$2/passed"
  elif clang-tidy -p "$1" --quiet -warnings-as-errors="*" "$4" >"$log" 2>&1 ||
    python3 scripts/lintbudget.py "$log" "$2/budget-used" >"$log.left" || { mv "$log.left" "$log"; false; }; then
    # Passed, or every finding was a function listed over the readability budget.
    # Kept only if the unit did not change while it was checked.
    if [ -n "$key" ] && [ "$(python3 scripts/lintkey.py "$1" "$4" --quiet "-warnings-as-errors=*")" = "$key" ]; then
      : >"$3/$key"
      echo "$key" >>"$2/passed"
    fi
  else
    echo "$4" >>"$2/failed"
  fi
' lint "$build" "$logs" "$cache" {}
cached=0
[ ! -s "$logs/cached" ] || cached=$(wc -l <"$logs/cached")
if [ -s "$logs/failed" ]; then
  sort "$logs/failed" | while read -r unit; do
    echo "== clang-tidy: $unit" >&2
    cat "$logs/$(printf %s "$unit" | tr / _).log" >&2
  done
  echo "lint: clang-tidy reports findings in $(wc -l <"$logs/failed") of ${#units[@]} translation units" >&2
  status=1
else
  echo "lint: clang-tidy found nothing in ${#units[@]} translation units ($cached unchanged since they last passed)"
  # The functions listed over the readability budget that no unit reported any more: split, or
  # gone. Known only when every unit was checked afresh.
  if [ "$cached" -eq 0 ]; then
    stale=$(grep -v '^\s*\(#\|$\)' scripts/lint-budget | sed 's/\s*#.*//' | sort -u |
      comm -23 - <(sort -u "$logs/budget-used" 2>/dev/null || true))
    if [ -n "$stale" ]; then
      echo "lint: these functions are within the readability budget now; take them off scripts/lint-budget:" >&2
      echo "$stale" >&2
      status=1
    fi
  fi
  # Every unit passed: the record follows the tree (see above).
  if [ -n "$cache" ] && [ ${#pending[@]} -eq 0 ]; then
    record=$(sort -u "$logs/passed" 2>/dev/null || true)
    if [ "$record" != "$(cat scripts/lint-passed 2>/dev/null)" ]; then
      printf '%s\n' "$record" >scripts/lint-passed
      echo "lint: scripts/lint-passed now records this tree's units; commit it with them"
    fi
  fi
fi
if [ ${#pending[@]} -gt 0 ]; then
  echo "lint: ${#pending[@]} translation units still wait to be checked: ${pending[*]}" >&2
fi
exit "$status"
