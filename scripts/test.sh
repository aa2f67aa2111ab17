#!/usr/bin/env bash
# Sets the machine up and runs the whole check: the format check, a plain build with every
# test, an AddressSanitizer + UndefinedBehaviorSanitizer build with every test, the
# concurrency tests under ThreadSanitizer, and the Debian package installed and answering.
# Warnings fail the builds. Needs Debian's archive only (no font, no other registry).
# OSTREL_JOBS overrides the parallelism (default: the processors this process may use);
# OSTREL_CTEST_EXCLUDE, a regular expression, leaves the tests it matches out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --without-font

jobs=${OSTREL_JOBS:-$(nproc)}
# Object files are reused across runs (and across clones) through ccache.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the clone count relative, so a clone in another folder hits the same entries.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

# Runs a command with its output kept aside; shows all of it when the command fails.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if ((status)); then
    cat "$log"
    echo "=== failed ($status): $*" >&2
  fi
  rm -f "$log"
  return "$status"
}

# run_suite NAME SANITIZER FLAGS [LABEL] -- [CMAKE OPTIONS...]
run_suite() {
  local name=$1 sanitize=$2 flags=$3 label=$4
  shift 5
  local dir=build/ci-$name start=$SECONDS
  echo "=== $name: configure and build"
  quietly cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$flags" \
    -DOSTREL_SANITIZE="$sanitize" -DOSTREL_WERROR=ON "${launcher[@]}" "$@"
  local target=() filter=()
  if [ -n "${OSTREL_CTEST_EXCLUDE:-}" ]; then filter+=(-E "$OSTREL_CTEST_EXCLUDE"); fi
  if [ -n "$label" ]; then
    target=(--target "$label-tests")
    filter+=(-L "$label")
  fi
  quietly cmake --build "$dir" -j"$jobs" "${target[@]}"
  echo "=== $name: tests"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" --timeout 600 \
    "${filter[@]}"
  echo "=== $name: done in $((SECONDS - start)) s"
}

# Tests read a handful of screenshots at once; two recogniser instances each keep the
# machine from being oversubscribed when ctest runs them side by side.
export OSTREL_OCR_WORKERS=${OSTREL_OCR_WORKERS:-2}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

total=$SECONDS
echo "=== format"
bash scripts/check-format.sh

# Lean flags keep three builds affordable on a two-core machine; -g1 still gives the
# sanitizers file and line numbers. Only the plain build makes the benchmarks and man pages.
run_suite release "" "-O2" "" -- -DCMAKE_INSTALL_PREFIX=/usr
run_suite asan address "-O1 -g1" "" -- -DOSTREL_BUILD_BENCHMARKS=OFF -DOSTREL_MAN_PAGES=OFF
run_suite tsan thread "-O1 -g1" concurrency -- -DOSTREL_BUILD_BENCHMARKS=OFF \
  -DOSTREL_MAN_PAGES=OFF

echo "=== package"
start=$SECONDS
bash scripts/check-package.sh build/ci-release
echo "=== package: done in $((SECONDS - start)) s"

# The decoders of outside input under libFuzzer, 60 s each, side by side.
echo "=== fuzz"
start=$SECONDS
bash scripts/fuzz.sh 60
echo "=== fuzz: done in $((SECONDS - start)) s"

echo "=== all checks passed in $((SECONDS - total)) s"
