#!/usr/bin/env bash
# Builds the helper and the soak client, then soaks one helper. Arguments are passed on
# (--rounds N). The samples come from OSTREL_SHARED_DIR (default: the folder beside the
# repository).
set -euo pipefail
cd "$(dirname "$0")/../.."
shared=${OSTREL_SHARED_DIR:-$(cd .. && pwd)/shared}
dir=build/release
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j4 --target OstrelOCRHelper ocr-helper-soak
"$dir/bench/soak/ocr-helper-soak" --helper "$dir/Ostrel.app/Contents/MacOS/OstrelOCRHelper" \
  --samples "$shared/ocr-samples" "$@"
