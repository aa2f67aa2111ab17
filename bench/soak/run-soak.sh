#!/usr/bin/env bash
# Builds the helper, the command-line client and the soak programs, then soaks one helper and
# plays the attacks of a hostile local process against others. Arguments are passed on to the
# soak (--rounds N); --attacks-only skips the soak. The samples come from OSTREL_SHARED_DIR's
# ocr-samples (default: the folder beside the repository), or the repository's test fixtures
# when that folder is not there; the attacks use the fixtures and tests/fixtures/hostile-png.
set -euo pipefail
cd "$(dirname "$0")/../.."
soak=1
arguments=()
for argument in "$@"; do
  case "$argument" in
    --attacks-only) soak="" ;;
    *) arguments+=("$argument") ;;
  esac
done
shared=${OSTREL_SHARED_DIR:-$(cd .. && pwd)/shared}
samples="$shared/ocr-samples"
[ -d "$samples" ] || samples=tests/fixtures
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j4 --target OstrelOCRHelper ostrel-ocr ocr-helper-soak ocr-helper-attacks
helper="$dir/Ostrel.app/Contents/MacOS/OstrelOCRHelper"
if [ -n "$soak" ]; then
  "$dir/bench/soak/ocr-helper-soak" --helper "$helper" --samples "$samples" "${arguments[@]}"
fi
"$dir/bench/soak/ocr-helper-attacks" --helper "$helper" --tool "$dir/tools/ostrel-ocr" \
  --hostile tests/fixtures/hostile-png --samples tests/fixtures
