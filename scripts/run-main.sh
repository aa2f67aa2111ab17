#!/usr/bin/env bash
# Sets up, builds, starts OstrelOCRHelper for the development channel and reads a screenshot
# through its socket with the ostrel-ocr client: by default one kept in the repository
# (tests/fixtures), or your own. With a display, it also reads the focused window.
#
#   scripts/run-main.sh                   # a screenshot from the repository
#   scripts/run-main.sh IMAGE.png [SCALE] # your own PNG; SCALE = pixels per point (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

source scripts/run-quietly.sh
run_quietly cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_quietly cmake --build build/release -j"$(nproc)" --target OstrelOCRHelper ostrel-ocr

image=${1:-tests/fixtures/dialog_prefs_light_a_1x.png}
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

echo "== $image (scale $scale)"
"$client" recognize "$image" --scale "$scale" --channel development
if [ -n "${DISPLAY:-}" ]; then
  echo "== focused window"
  "$client" focused || true
fi
if [ $# -eq 0 ]; then
  cat <<HELP

That was a screenshot kept in the repository. To read your own, or the window you work in:
  scripts/run-main.sh IMAGE.png [SCALE]   (SCALE: pixels per point, e.g. 2 for a HiDPI capture)
  $client focused   (needs a display)
HELP
fi
