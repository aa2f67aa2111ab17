#!/usr/bin/env bash
# Builds the helper, the OCR benchmark tools and the corpus generator (Release), renders our
# screenshot corpus into the build folder and prints the benchmark tables: our OCR helper over
# its socket and our recogniser in process against the tesseract command line, first on our
# corpus, then on ../shared/ocr-samples when that folder is there.
#
#   bench/run-ocr-bench.sh [--in-process] [--runs N] [--only NAME...] [--cli-cache FILE]
#   taskset -c 0,1 bench/run-ocr-bench.sh      # the same on two cores
# OSTREL_BENCH_BUILD_DIR picks the build folder (default build-bench), OSTREL_BUILD_JOBS the
# build's parallel jobs (default: all processors), OSTREL_SHARED_SAMPLES the second set's folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BENCH_BUILD_DIR:-$root/build-bench}"
shared="${OSTREL_SHARED_SAMPLES:-$root/../shared/ocr-samples}"

source "$root/scripts/run-quietly.sh"
run_quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
run_quietly cmake --build "$build" -j"${OSTREL_BUILD_JOBS:-$(nproc)}" --target ocr-recognizer-bench ocr-helper-client OstrelOCRHelper \
  ostrel-ocr-corpus

corpus="$build/ocr-corpus"
rm -rf "$corpus"
"$build/bench/corpus/ostrel-ocr-corpus" "$corpus"
sets=(--set "corpus=$corpus")
if [ -d "$shared" ]; then
  sets+=(--set "shared=$(cd "$shared" && pwd)")
else
  echo "no shared samples at $shared: measuring our corpus only"
fi

helper_args=(--client "$build/bench/ocr-helper-client" --helper "$build/Ostrel.app/Contents/MacOS/OstrelOCRHelper")
if [ "${1:-}" = "--in-process" ]; then
  helper_args=()
  shift
fi
echo "cores: $(nproc) of $(getconf _NPROCESSORS_ONLN); $(tesseract --version 2>&1 | head -1)"
exec python3 "$root/bench/ocr_bench.py" "${sets[@]}" \
  --bench-tool "$build/bench/ocr-recognizer-bench" "${helper_args[@]}" "$@"
