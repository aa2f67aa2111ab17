#!/usr/bin/env bash
# Checks that README.md's commands do what it says: its install configure line makes a build of
# only what the package installs (no tests, no benchmarks), and every build/release path it
# names is made by a command it gives or by scripts/run-main.sh.
# Usage: scripts/check-readme.sh
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The install section's configure line, into a folder of our own.
configure=$(grep -m1 '^cmake -S \. -B build/pkg ' README.md) ||
  { echo "check-readme.sh: README.md has no install configure line" >&2; exit 1; }
read -ra words <<<"$configure"
for i in "${!words[@]}"; do
  [ "${words[$i]}" = build/pkg ] && words[$i]="$work/pkg"
done
if ! "${words[@]}" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "check-readme.sh: the install configure line fails" >&2
  exit 1
fi
cmake --build "$work/pkg" --target help >"$work/targets"
extra=$(grep -E '^(ostrel-ocr-corpus|ocr-helper-|wayland-capture-bench|focused-window-bench|.*Tests|OstrelOCRHelperTestBuild|gtest|gmock)(:| )' "$work/targets" || true)
if [ -n "$extra" ]; then
  echo "check-readme.sh: the install build also makes what the package does not install:" >&2
  echo "$extra" >&2
  exit 1
fi

# Every build/release path named in README.md comes from a documented build.
python3 - <<'PY'
import re, sys
readme = open("README.md").read()
script = open("scripts/run-main.sh").read()
built, everything = set(), False
for text in (readme, script):
    for command in re.findall(r"cmake --build build/release[^\n`]*", text):
        targets = re.search(r"--target((?:\s+[\w.-]+)+)", command)
        if targets:
            built.update(targets.group(1).split())
        else:
            everything = True
missing = []
for path in sorted(set(re.findall(r"build/release/([\w./-]+)", readme))):
    name = path.rstrip("/.").split("/")[-1]
    if not everything and name not in built:
        missing.append(path)
if missing:
    sys.exit("check-readme.sh: README.md names build/release paths no documented build makes: "
             + ", ".join(missing))
PY
echo "check-readme.sh: the install line builds only what it installs; every named path is built"
