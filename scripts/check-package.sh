#!/usr/bin/env bash
# Builds the Debian package from a configured build folder (install prefix /usr), installs it
# with dpkg, checks the unit, the desktop entry and the copyright file, starts the installed OCR
# helper the way its unit does for its default channel and has the installed ostrel-ocr, told
# no channel, ping it; then removes the package again. Last, checks README.md's install line
# and paths (scripts/check-readme.sh).
# Usage: scripts/check-package.sh BUILD_DIR   (run as root)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-package.sh BUILD_DIR}

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
if [ "$prefix" != /usr ]; then
  echo "check-package.sh: $build installs to '$prefix'; configure it with -DCMAKE_INSTALL_PREFIX=/usr" >&2
  exit 64
fi

log=$(mktemp)
work=$(mktemp -d)
helper_pid=""
cleanup() {
  [ -n "$helper_pid" ] && kill "$helper_pid" 2>/dev/null && wait "$helper_pid" 2>/dev/null
  rm -rf "$work" "$log"
}
trap cleanup EXIT

if ! (cd "$build" && cpack -G DEB) >"$log" 2>&1; then
  cat "$log"
  echo "check-package.sh: cpack failed" >&2
  exit 1
fi
package=$(ls -t "$build"/ostrel-helpers_*.deb | head -n 1)
echo "package: $package ($(du -k "$package" | cut -f1) KiB)"
dpkg-deb --field "$package" Depends

dpkg -i "$package"
unit=/usr/lib/systemd/user/ostrel-ocr-helper@.service
desktop=/usr/share/applications/app.ostrel.PermissionsHelper.desktop
for file in /usr/bin/ostrel-ocr "$unit" "$desktop" \
  /usr/share/icons/hicolor/scalable/apps/app.ostrel.PermissionsHelper.svg \
  /usr/lib/ostrel/Ostrel.app/Contents/MacOS/OstrelOCRHelper \
  /usr/lib/ostrel/Ostrel.app/Contents/MacOS/OstrelPermissionsHelper \
  /usr/lib/ostrel/Ostrel.app/Contents/MacOS/Ostrel \
  /usr/share/man/man1/ostrel-ocr.1.gz /usr/share/doc/ostrel-helpers/copyright; do
  [ -e "$file" ] || { echo "check-package.sh: the package installs no $file" >&2; exit 1; }
done

# The unit as an instance for its default channel, and the desktop entry.
channel=$(sed -n 's/^DefaultInstance=//p' "$unit")
[ -n "$channel" ] || { echo "check-package.sh: the unit names no default instance" >&2; exit 1; }
cp "$unit" "$work/ostrel-ocr-helper@$channel.service"
SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$work/ostrel-ocr-helper@$channel.service"
desktop-file-validate "$desktop"

# The helper started as the unit starts it, in a home of its own; the installed client, told
# no channel, finds it.
command=$(sed -n 's/^ExecStart=//p' "$unit")
command=${command//%i/$channel}
unset OSTREL_OCR_HELPER_CHANNEL
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_STATE_HOME=$work/home/state
mkdir -p "$HOME"
$command &
helper_pid=$!
answered=""
for _ in $(seq 1 100); do
  if ostrel-ocr ping; then
    answered=1
    break
  fi 2>/dev/null
  sleep 0.1
done
[ -n "$answered" ] || { echo "check-package.sh: the installed helper did not answer" >&2; exit 1; }
kill "$helper_pid"
wait "$helper_pid" 2>/dev/null || true
helper_pid=""

dpkg -r ostrel-helpers >/dev/null
echo "check-package.sh: the package installs, its unit and desktop entry check out, and its helper answers"
bash scripts/check-readme.sh
