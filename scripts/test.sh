#!/usr/bin/env bash
# Sets the machine up and runs the whole check: the format check, a plain build with every
# test, an AddressSanitizer + UndefinedBehaviorSanitizer build with the tests labelled
# `memory`, a ThreadSanitizer build with the tests labelled `concurrency`, the Debian package
# installed and answering, and the fuzzers. Warnings fail the builds. Every part runs even when
# an earlier one failed; the failures are listed at the end, and the exit status is non-zero
# when there was any. Needs Debian's archive only (no font, no other registry).
# OSTREL_JOBS overrides the parallelism (default: the processors this process may use);
# OSTREL_CTEST_EXCLUDE, a regular expression, leaves the tests it matches out;
# OSTREL_FUZZ_SECONDS sets how long each fuzzer runs (default 30).
set -uo pipefail
cd "$(dirname "$0")/.."
if ! bash scripts/setup.sh --without-font; then
  echo "=== set-up failed: nothing else can run" >&2
  exit 1
fi

jobs=${OSTREL_JOBS:-$(nproc)}
# Object files are reused across runs (and across clones) through ccache.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the clone count relative, so a clone in another folder hits the same entries.
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

failures=()      # one line per failed part, with the failing tests when ctest named them
timings=()       # "name seconds"
declare -A built # the suites whose build succeeded

# step NAME COMMAND...: runs one part, notes its time and whether it failed.
step() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "=== $name"
  "$@" || status=$?
  timings+=("$name $((SECONDS - start))")
  if ((status)); then failures+=("$name (exit status $status)"); fi
  echo "=== $name: $( ((status)) && echo FAILED || echo done) in $((SECONDS - start)) s"
  return 0
}

mkdir -p build
declare -A build_pid build_start

# build_suite NAME SANITIZER FLAGS LABEL [CMAKE OPTIONS...]: configures build/ci-NAME and builds
# it (only the programs of LABEL's tests when a label is given); its output goes to
# build/ci-NAME.log.
build_suite() {
  local name=$1 sanitize=$2 flags=$3 label=$4
  shift 4
  local dir=build/ci-$name target=()
  if [ -n "$label" ]; then target=(--target "$label-tests"); fi
  {
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$flags" \
      -DOSTREL_SANITIZE="$sanitize" -DOSTREL_WERROR=ON "${launcher[@]}" "$@" &&
      cmake --build "$dir" -j"$jobs" "${target[@]}"
  } >"build/ci-$name.log" 2>&1
}

# start_build NAME ...: build_suite in the background at the lowest priority, so that it takes
# only what the tests running meanwhile leave of the processors (they wait on X servers,
# compositors and helpers about half of the time). It runs in a process group of its own, which
# finish_build raises back to normal priority once nothing else runs, and which goes when this
# script ends.
start_build() {
  local name=$1
  echo "=== $name: configure and build (beside what runs now)"
  build_start[$name]=$SECONDS
  set -m
  (
    status=0
    nice -n 19 bash -c "$(declare -f build_suite); $(declare -p launcher jobs); build_suite \"\$@\"" \
      build_suite "$@" || status=$?
    echo "$status" >"build/ci-$name.status"
  ) &
  build_pid[$name]=$!
  set +m
}
stop_builds() {
  local pid
  for pid in "${build_pid[@]}"; do
    if [ -n "$pid" ]; then kill -- "-$pid" 2>/dev/null || true; fi
  done
}
trap stop_builds EXIT

# finish_build NAME: waits for NAME's build; false (and a failure noted) when it failed.
finish_build() {
  local name=$1
  if [ -n "${build_pid[$name]}" ]; then
    # Lowering a niceness needs root; without it the build just stays at the lowest priority.
    renice -n 0 -g "${build_pid[$name]}" >/dev/null 2>&1 || true
    wait "${build_pid[$name]}"
    build_pid[$name]=""
  fi
  local status
  status=$(cat "build/ci-$name.status" 2>/dev/null || echo 1)
  timings+=("$name build $((SECONDS - ${build_start[$name]}))")
  if ((status)); then
    cat "build/ci-$name.log"
    failures+=("$name: the build failed; its tests did not run")
    echo "=== $name: build FAILED"
    return 1
  fi
  built[$name]=1
  echo "=== $name: built in $((SECONDS - ${build_start[$name]})) s"
}

# test_suite NAME [LABEL]: runs build/ci-NAME's tests (LABEL's only when given); the failing
# tests go to the list at the end.
test_suite() {
  local name=$1 label=${2:-} start=$SECONDS filter=() log status=0
  if [ -n "${OSTREL_CTEST_EXCLUDE:-}" ]; then filter+=(-E "$OSTREL_CTEST_EXCLUDE"); fi
  if [ -n "$label" ]; then filter+=(-L "$label"); fi
  echo "=== $name: tests"
  log=$(mktemp)
  ctest --test-dir "build/ci-$name" --output-on-failure --no-tests=error -j"$jobs" \
    --timeout 600 "${filter[@]}" 2>&1 | tee "$log" || status=$?
  if ((status)); then
    local failed
    failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - /    /p')
    failures+=("$name: tests failed${failed:+:$'\n'$failed}")
  fi
  rm -f "$log"
  timings+=("$name tests $((SECONDS - start))")
  echo "=== $name: tests done in $((SECONDS - start)) s"
}

# Tests read a handful of screenshots at once; two recogniser instances each keep the
# machine from being oversubscribed when ctest runs them side by side.
export OSTREL_OCR_WORKERS=${OSTREL_OCR_WORKERS:-2}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan-suppressions.txt
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

total=$SECONDS
step format bash scripts/check-format.sh

# Lean flags keep three builds affordable on a two-core machine: -Og compiles a third faster
# than -O1 under the sanitizers, and -g1 still gives them file and line numbers. Only the plain
# build makes the benchmarks and man pages.
# The sanitizer builds make and run only the tests of their label: AddressSanitizer the ones
# that exercise memory (parsers, codecs, the engine, the helper's server, the capture
# backends), ThreadSanitizer the ones that race threads. Each sanitizer build runs while the
# tests before it run.
sanitizer_options=(-DOSTREL_BUILD_BENCHMARKS=OFF -DOSTREL_MAN_PAGES=OFF)
build_start[release]=$SECONDS
build_pid[release]=""
echo "=== release: configure and build"
status=0
build_suite release "" "-O2" "" -DCMAKE_INSTALL_PREFIX=/usr || status=$?
echo "$status" >build/ci-release.status
finish_build release
start_build asan address "-Og -g1" memory "${sanitizer_options[@]}"
if [ -n "${built[release]:-}" ]; then test_suite release; fi
finish_build asan
start_build tsan thread "-Og -g1" concurrency "${sanitizer_options[@]}"
if [ -n "${built[asan]:-}" ]; then test_suite asan memory; fi
if finish_build tsan; then test_suite tsan concurrency; fi

if [ -n "${built[release]:-}" ]; then
  step package bash scripts/check-package.sh build/ci-release
else
  failures+=("package: not checked, the plain build failed")
fi

# The decoders of outside input under libFuzzer, side by side.
step fuzz bash scripts/fuzz.sh "${OSTREL_FUZZ_SECONDS:-30}"

echo "=== times (s)"
for timing in "${timings[@]}"; do echo "    $timing"; done
echo "    all $((SECONDS - total))"
if ((${#failures[@]})); then
  echo "=== ${#failures[@]} part(s) failed:" >&2
  for failure in "${failures[@]}"; do echo "  - $failure" >&2; done
  exit 1
fi
echo "=== all checks passed in $((SECONDS - total)) s"
