#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs them side by side, each for the given
# number of seconds (default 60), with an allocation limit of 256 MB. Each starts from its
# committed seeds (fuzz/corpus/<name>) plus what earlier runs on this machine found
# (build/fuzz/found/<name>); the PNG decoder's seeds include the small hostile files of the
# tests (fuzz/make-png-seeds.py). Inputs that fail are written to build/fuzz/crashes/.
#
# The PNG fuzzer is built against libpng compiled from source with the fuzzer's own
# instrumentation: Debian's source of the installed release, fetched from Debian's archive
# into build/fuzz (nothing of it is kept in the repository). When that cannot be fetched, it
# falls back to the system's libpng, which it cannot see into, and says so.
#   scripts/fuzz.sh [seconds] [name...]   names: request-frame reply-decoder png-decoder
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
names=("$@")
((${#names[@]})) || names=(request-frame reply-decoder png-decoder)

dir=build/fuzz
mkdir -p "$dir"

# Debian's libpng source, with its patches applied, in $dir/libpng (once per build folder).
# Apt works in private folders under $dir: the machine's own apt state is not touched.
fetch_libpng_source() {
  local apt="$PWD/$dir/apt" codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  rm -rf "$apt" && mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/src"
  printf 'deb-src http://deb.debian.org/debian %s main\n' "$codename" >"$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${options[@]}" -qq update >/dev/null &&
    (cd "$apt/src" && apt-get "${options[@]}" -qq source "libpng1.6/$codename" >/dev/null 2>&1) &&
    mv "$apt"/src/libpng1.6-*/ "$dir/libpng" && rm -rf "$apt"
}
libpng=""
if [ -f "$dir/libpng/png.c" ] || fetch_libpng_source; then
  libpng="$PWD/$dir/libpng"
else
  echo "fuzz: could not fetch libpng's source; the PNG fuzzer uses the system's libpng" >&2
fi

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DOSTREL_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_FLAGS="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="-O1 -g1" -DOSTREL_FUZZ_LIBPNG_SOURCE="$libpng" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target fuzzers
mkdir -p "$dir/crashes"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
start=$SECONDS
pids=()
for name in "${names[@]}"; do
  mkdir -p "$dir/found/$name"
  "$dir/fuzz/fuzz-$name" -max_total_time="$seconds" -malloc_limit_mb=256 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" \
    "$dir/found/$name" "fuzz/corpus/$name" >"$dir/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then result=passed; else result=FAILED; failed=1; fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$name.log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$dir/$name.log" | tail -1 | cut -d' ' -f2)
  echo "fuzz $name: $result execs=${execs:-?} cov=${cov:-?} seconds=$seconds"
  [ "$result" = passed ] || tail -40 "$dir/$name.log"
done
echo "=== fuzz done in $((SECONDS - start)) s"
exit $failed
