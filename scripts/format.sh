#!/usr/bin/env bash
# Formats the C and C++ files that differ from a base revision (default: HEAD, so the files
# changed in the working tree and index), or the files given on the command line.
#   scripts/format.sh            changed files against HEAD
#   scripts/format.sh main       changed files against main
#   scripts/format.sh --check    only report files that are not formatted (exit 1 if any)
#   scripts/format.sh -- FILE... the given files
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

formatter="${CLANG_FORMAT:-}"
if [ -z "$formatter" ]; then
  for candidate in clang-format clang-format-16 clang-format-15 clang-format-14; do
    if command -v "$candidate" >/dev/null 2>&1; then formatter="$candidate"; break; fi
  done
fi
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format not found (apt-get install clang-format)" >&2
  exit 2
fi

check=0
base=HEAD
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --) shift; files=("$@"); break ;;
    *) base="$1"; shift ;;
  esac
done

if [ ${#files[@]} -eq 0 ]; then
  # Changed against the base, plus new files not yet added; deleted files drop out.
  mapfile -t files < <( { git diff --name-only --diff-filter=d "$base" -- ; git ls-files --others --exclude-standard; } \
    | grep -E '\.(c|cc|cpp|h|hpp)$' | sort -u)
fi

status=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if [ "$check" -eq 1 ]; then
    if ! "$formatter" --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f"
      status=1
    fi
  else
    "$formatter" --style=file -i "$f"
  fi
done
exit $status
