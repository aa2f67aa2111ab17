#!/usr/bin/env bash
# Builds the helper, the OCR benchmark tools and the corpus generator (Release), renders our
# screenshot corpus and the windows of real programs into the build folder and prints the
# benchmark tables: our OCR helper over its socket against the tesseract command line with its
# default threads and on one thread, interleaved, on our corpus, on ../shared/ocr-samples when
# that folder is there and on the real programs' windows when Xvfb and the programs are; then
# the helper's CPU per megapixel at 2 and 8 MP and its memory under 1 and 8 clients.
#
#   bench/run-ocr-bench.sh [--runs N] [--only NAME...] [--no-memory]
#   taskset -c 0,1 bench/run-ocr-bench.sh      # the same on two cores
# OSTREL_BENCH_BUILD_DIR picks the build folder (default build-bench), OSTREL_BUILD_JOBS the
# build's parallel jobs (default: all processors), OSTREL_SHARED_SAMPLES the second set's folder.
# The real programs: apt-get install xterm gedit kate (each optional).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${OSTREL_BENCH_BUILD_DIR:-$root/build-bench}"
shared="${OSTREL_SHARED_SAMPLES:-$root/../shared/ocr-samples}"
memory=1
args=()
for argument in "$@"; do
  if [ "$argument" = "--no-memory" ]; then memory=""; else args+=("$argument"); fi
done

source "$root/scripts/run-quietly.sh"
run_quietly cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
run_quietly cmake --build "$build" -j"${OSTREL_BUILD_JOBS:-$(nproc)}" --target ocr-recognizer-bench \
  ocr-helper-client OstrelOCRHelper ostrel-ocr-corpus

corpus="$build/ocr-corpus"
rm -rf "$corpus"
"$build/bench/corpus/ostrel-ocr-corpus" "$corpus"
sets=(--set "corpus=$corpus")
if [ -d "$shared" ]; then
  sets+=(--set "shared=$(cd "$shared" && pwd)")
else
  echo "no shared samples at $shared: measuring our corpus only"
fi
apps="$build/ocr-app-windows"
rm -rf "$apps"
python3 "$root/bench/ocr_app_windows.py" "$apps"
if compgen -G "$apps/*.json" > /dev/null; then sets+=(--set "apps=$apps"); fi

helper="$build/Ostrel.app/Contents/MacOS/OstrelOCRHelper"
client="$build/bench/ocr-helper-client"
echo "cores: $(nproc) of $(getconf _NPROCESSORS_ONLN); $(tesseract --version 2>&1 | head -1)"
python3 "$root/bench/ocr_bench.py" "${sets[@]}" --bench-tool "$build/bench/ocr-recognizer-bench" \
  --helper "$helper" --client "$client" --cpu-sample "$corpus/terminal_68_lines_dark_1x.png" \
  "${args[@]}"
if [ -n "$memory" ]; then
  folders=("$corpus")
  [ -d "$shared" ] && folders+=("$shared")
  for clients in 1 8; do
    python3 "$root/bench/ocr_memory_bench.py" --helper "$helper" --client "$client" \
      --clients "$clients" --requests 200 "${folders[@]}"
  done
fi
