#!/usr/bin/env bash
# Sets up, builds, starts OstrelOCRHelper for the development channel and reads a real
# screenshot through its socket with the ostrel-ocr client. With a display, it also reads
# the focused window. Usage: scripts/run-main.sh [IMAGE.png [SCALE]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j"$(nproc)" --target OstrelOCRHelper ostrel-ocr >/dev/null

image=${1:-../shared/ocr-samples/prefs_dialog_light_1x.png}
scale=${2:-1}
helper=build/release/Ostrel.app/Contents/MacOS/OstrelOCRHelper
client=build/release/tools/ostrel-ocr

started=""
if ! "$client" ping --channel development >/dev/null 2>&1; then
  "$helper" --channel development &
  started=$!
  trap '[ -n "$started" ] && kill "$started" 2>/dev/null' EXIT
  for _ in $(seq 1 100); do
    "$client" ping --channel development >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
# Give the accurate level its warm-up (a fraction of a second) before the first request.
for _ in $(seq 1 50); do
  "$client" ready --channel development | grep -q 'state=warming' || break
  sleep 0.1
done

echo "== $image"
"$client" recognize "$image" --scale "$scale" --channel development
if [ -n "${DISPLAY:-}" ]; then
  echo "== focused window"
  "$client" focused || true
fi
