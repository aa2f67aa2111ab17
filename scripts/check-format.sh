#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format; --fix rewrites the ones that do not.
# Usage: scripts/check-format.sh [--fix] [FILE...]   (no files: every tracked C++ file)
# Files listed in scripts/format-pending.txt (written before the check existed) are left out
# of the whole-tree check until they are reformatted; name them to check or fix them anyway.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=""
files=()
for argument in "$@"; do
  case "$argument" in
    --fix) fix=1 ;;
    -*) echo "check-format.sh: unknown option $argument" >&2; exit 64 ;;
    *) files+=("$argument") ;;
  esac
done

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format.sh: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 69
fi

if ((${#files[@]} == 0)); then
  pending=scripts/format-pending.txt
  mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -vxF -f <(grep -v '^#' "$pending" 2>/dev/null || true))
fi

if [ -n "$fix" ]; then
  clang-format -i "${files[@]}"
  echo "check-format.sh: formatted ${#files[@]} files"
  exit 0
fi

# One clang-format for many files: starting it once per file took minutes on a busy machine.
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror >/dev/null 2>"$report" ||
  status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if ((status)) && ((${#unformatted[@]} == 0)); then
  cat "$report" >&2
  echo "check-format.sh: clang-format failed" >&2
  exit 1
fi
if ((${#unformatted[@]})); then
  echo "check-format.sh: these files differ from .clang-format (scripts/check-format.sh --fix FILE):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "check-format.sh: ${#files[@]} files follow .clang-format"
