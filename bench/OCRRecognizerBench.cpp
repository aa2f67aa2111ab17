// Runs PNG files through the platform recogniser in this process and prints one JSON line per
// image: the timings of each run and the lines of the last run (box origin top-left).
//
//   ocr-recognizer-bench [--level accurate|fast] [--runs N] [--scale S] FILE.png...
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
#include "TesseractRecognizer.h"
#include "TextRecognizer.h"

using namespace FocusedWindowOCRService;

int main(int argc, char** argv) {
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
  ostrel::ocr::installLinuxPlatform();
  auto recognizer = ostrel::tesseract_backend::makeTesseractRecognizer();
  TextRecognitionRequest request;
  request.recognitionLevel = level;
  request.usesLanguageCorrection = true;
  request.usesCPUOnly = level == RecognitionLevel::fast;

  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const auto bitmap = decodePNG(bytes);
    nlohmann::json out{{"file", file}};
    if (!bitmap) {
      out["error"] = "not decodable";
      std::cout << out.dump() << std::endl;
      continue;
    }
    std::vector<double> times;
    OCRResultOf<std::vector<RecognizedTextObservation>> result;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      result = recognizer->perform(request, {BitmapRegion::whole(*bitmap), scale}, {});
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
    out["ms"] = times;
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
