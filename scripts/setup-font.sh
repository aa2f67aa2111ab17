#!/usr/bin/env bash
# Fetches the onboarding window's type face (Commissioner, variable weight) from the npm
# package @fontsource-variable/commissioner and converts it to TrueType for the reference
# bundle. The file lands in the build cache; bundle folders given as arguments get it in their
# Contents/Resources/Fonts, and a build configured with -DOSTREL_ONBOARDING_FONT=<that file>
# bundles and installs it. Neither the build nor the tests need it.
# Never fails: without npm or the network the window uses the system sans-serif instead.
set -uo pipefail

cache_dir="${XDG_CACHE_HOME:-$HOME/.cache}/ostrel-build/fonts"
font_name="Commissioner-Variable.ttf"
package="@fontsource-variable/commissioner"
member="package/files/commissioner-latin-wght-normal.woff2"

note() { echo "setup-font: $*" >&2; }

install_into_bundles() {
  local bundle
  for bundle in "$@"; do
    mkdir -p "$bundle/Contents/Resources/Fonts" &&
      cp "$cache_dir/$font_name" "$bundle/Contents/Resources/Fonts/$font_name" ||
      note "could not copy the font into $bundle"
  done
}

if [ -s "$cache_dir/$font_name" ]; then
  install_into_bundles "$@"
  exit 0
fi

if ! command -v npm >/dev/null 2>&1 || ! command -v woff2_decompress >/dev/null 2>&1; then
  note "npm or woff2_decompress missing; the onboarding window falls back to sans-serif"
  exit 0
fi

work=$(mktemp -d) || exit 0
trap 'rm -rf "$work"' EXIT

if ! (cd "$work" && timeout 120 npm pack --silent "$package" >/dev/null 2>"$work/npm.log"); then
  note "npm pack $package failed; the onboarding window falls back to sans-serif"
  exit 0
fi
tarball=$(ls "$work"/*.tgz 2>/dev/null | head -n 1)
if [ -z "$tarball" ] || ! tar -xzf "$tarball" -C "$work" "$member" 2>/dev/null; then
  note "the package holds no $member; the onboarding window falls back to sans-serif"
  exit 0
fi
if ! woff2_decompress "$work/$member" >/dev/null 2>&1; then
  note "woff2_decompress failed; the onboarding window falls back to sans-serif"
  exit 0
fi
mkdir -p "$cache_dir" && cp "$work/${member%.woff2}.ttf" "$cache_dir/$font_name" || exit 0
note "font ready in $cache_dir"
install_into_bundles "$@"
exit 0
