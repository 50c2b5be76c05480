#!/usr/bin/env bash
# Formats the lines of C and C++ files that differ from a base revision (default: HEAD, so the
# lines changed in the working tree and index), or whole files given on the command line. Only
# changed lines by default, so branches worked on side by side do not reformat each other's code.
#   scripts/format.sh            changed lines against HEAD (new files whole)
#   scripts/format.sh main       changed lines against main
#   scripts/format.sh --whole    whole changed files
#   scripts/format.sh --check    only report files that are not formatted (exit 1 if any)
#   scripts/format.sh -- FILE... the given files, whole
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
whole=0
base=HEAD
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --whole) whole=1; shift ;;
    --) shift; files=("$@"); break ;;
    *) base="$1"; shift ;;
  esac
done

if [ ${#files[@]} -eq 0 ] && [ "$check" -eq 0 ] && [ "$whole" -eq 0 ]; then
  # Tracked files: only the changed lines. Untracked files are new: whole.
  mapfile -t tracked < <(git diff --name-only --diff-filter=d "$base" -- | grep -E '\.(c|cc|cpp|h|hpp)$' || true)
  if [ ${#tracked[@]} -gt 0 ]; then
    git clang-format --binary "$(command -v "$formatter")" --style=file --force "$base" -- "${tracked[@]}" >/dev/null || true
  fi
  mapfile -t files < <(git ls-files --others --exclude-standard | grep -E '\.(c|cc|cpp|h|hpp)$' || true)
  [ ${#files[@]} -eq 0 ] && exit 0
  whole=1
fi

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
