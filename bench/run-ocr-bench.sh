#!/usr/bin/env bash
# Builds the helper and the OCR benchmark tools (Release) and prints the benchmark table:
# our OCR helper over its socket and our recogniser in process against the tesseract command
# line, on every image in ../shared/ocr-samples.
#
#   bench/run-ocr-bench.sh [--in-process] [--runs N] [--only NAME...]
#   taskset -c 0,1 bench/run-ocr-bench.sh      # the same on two cores
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BENCH_BUILD_DIR:-$root/build-bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ocr-recognizer-bench ocr-helper-client OstrelOCRHelper >/dev/null

helper_args=(--client "$build/bench/ocr-helper-client" --helper "$build/Ostrel.app/Contents/MacOS/OstrelOCRHelper")
if [ "${1:-}" = "--in-process" ]; then
  helper_args=()
  shift
fi
echo "cores: $(nproc) of $(getconf _NPROCESSORS_ONLN); $(tesseract --version 2>&1 | head -1)"
exec python3 "$root/bench/ocr_bench.py" --samples "$root/../shared/ocr-samples" \
  --bench-tool "$build/bench/ocr-recognizer-bench" "${helper_args[@]}" "$@"
