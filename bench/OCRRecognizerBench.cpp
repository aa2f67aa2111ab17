// Runs PNG files through the platform recogniser in this process and prints one JSON line per
// image: the timings of each run, the lines of the last run (box origin top-left) and how many
// areas of the image the line finder left to Tesseract's own layout (over all runs).
//
//   ocr-recognizer-bench [--level accurate|fast] [--runs N] [--scale S] FILE.png...
//   ocr-recognizer-bench --tile N IN.png OUT.png    writes IN repeated N x N times
//
// The scale (pixels per point) defaults to 1; a sample's own scale is passed by the caller.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "TesseractPageReading.h"
#include "TesseractRecognizer.h"
#include "TextRecognizer.h"

using namespace FocusedWindowOCRService;

namespace {

std::vector<std::uint8_t> readAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The same capture larger: `times` x `times` copies side by side (a benchmark's 8 MP capture
// made of a 2 MP one, so both hold the same text per pixel).
int tile(int times, const std::string& in, const std::string& out) {
  const auto bitmap = decodePNG(readAll(in));
  if (!bitmap || times < 1) return 1;
  auto tiled =
      Bitmap::make(std::int64_t{bitmap->width()} * times, std::int64_t{bitmap->height()} * times);
  if (!tiled) return 1;
  for (int y = 0; y < tiled->height(); ++y) {
    const std::uint32_t* from = bitmap->row(y % bitmap->height());
    std::uint32_t* to = tiled->row(y);
    for (int x = 0; x < tiled->width(); ++x) to[x] = from[x % bitmap->width()];
  }
  const auto png = encodePNG(*tiled);
  if (!png) return 1;
  std::ofstream(out, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ostrel::ocr::installLinuxPlatform();  // the image codecs too
  if (argc == 5 && std::string(argv[1]) == "--tile")
    return tile(std::atoi(argv[2]), argv[3], argv[4]);
  RecognitionLevel level = RecognitionLevel::accurate;
  int runs = 3;
  double scale = 1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--level" && i + 1 < argc) {
      level =
          std::string(argv[++i]) == "fast" ? RecognitionLevel::fast : RecognitionLevel::accurate;
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--scale" && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }
  auto recognizer = ostrel::ocr::tesseract::makeTesseractRecognizer();
  TextRecognitionRequest request;
  request.recognitionLevel = level;
  request.usesLanguageCorrection = true;
  request.usesCPUOnly = level == RecognitionLevel::fast;

  for (const std::string& file : files) {
    const auto bitmap = decodePNG(readAll(file));
    nlohmann::json out{{"file", file}};
    if (!bitmap) {
      out["error"] = "not decodable";
      std::cout << out.dump() << std::endl;
      continue;
    }
    std::vector<double> times;
    const std::uint64_t fallbacksBefore = ostrel::ocr::tesseract::areasLeftToTesseractLayout();
    OCRResultOf<std::vector<RecognizedTextObservation>> result;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      result = recognizer->perform(request, {BitmapRegion::whole(*bitmap), scale}, {});
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    out["ms"] = times;
    out["layoutFallbacks"] = ostrel::ocr::tesseract::areasLeftToTesseractLayout() - fallbacksBefore;
    if (!result) {
      out["error"] = result.error().domain + " " + std::to_string(result.error().code);
    } else {
      nlohmann::json lines = nlohmann::json::array();
      for (const auto& observation : *result) {
        const NormalizedRect& r = observation.boundingBox;
        lines.push_back(
            {{"text", observation.topCandidates.empty() ? "" : observation.topCandidates[0]},
             {"box", {r.x, 1 - r.maxY(), r.maxX(), 1 - r.y}}});
      }
      out["lines"] = lines;
    }
    std::cout << out.dump() << std::endl;
  }
  return 0;
}
