#!/usr/bin/env bash
# Sets the machine up, builds, and runs every test: a plain build, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the concurrency tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
run_suite() {
  local name=$1 sanitize=$2 flags=$3 label=${4:-}
  local dir=build/ci-$name
  local start=$SECONDS
  echo "=== $name build"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$flags" \
    -DOSTREL_SANITIZE="$sanitize" >/dev/null
  if [ -n "$label" ]; then
    cmake --build "$dir" -j"$jobs" --target "$label-tests"
  else
    cmake --build "$dir" -j"$jobs"
  fi
  echo "=== $name tests"
  local filter=()
  [ -n "$label" ] && filter=(-L "$label")
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 "${filter[@]}"
  echo "=== $name done in $((SECONDS - start)) s"
}

# Tests read a handful of screenshots at once; two recogniser instances each keep the
# machine from being oversubscribed when ctest runs them side by side.
export OSTREL_OCR_WORKERS=${OSTREL_OCR_WORKERS:-2}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Lean flags keep three builds affordable on a two-core machine; -g1 still gives the
# sanitizers file and line numbers.
run_suite release "" "-O2"
run_suite asan address "-O1 -g1"
run_suite tsan thread "-O1 -g1" concurrency
# The decoders of outside input under libFuzzer, 60 s each, side by side.
bash scripts/fuzz.sh 60
