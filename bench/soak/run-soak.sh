#!/usr/bin/env bash
# Builds the helper and the soak client, then soaks one helper. Arguments are passed on
# (--rounds N). The samples come from OSTREL_SHARED_DIR's ocr-samples (default: the folder
# beside the repository), or the repository's test fixtures when that folder is not there.
set -euo pipefail
cd "$(dirname "$0")/../.."
shared=${OSTREL_SHARED_DIR:-$(cd .. && pwd)/shared}
samples="$shared/ocr-samples"
[ -d "$samples" ] || samples=tests/fixtures
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j4 --target OstrelOCRHelper ocr-helper-soak
"$dir/bench/soak/ocr-helper-soak" --helper "$dir/Ostrel.app/Contents/MacOS/OstrelOCRHelper" \
  --samples "$samples" "$@"
