#include "HelperCommands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "Drawing.h"
#include "ImageCodec.h"
#include "LocalWarmUp.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "RecognitionFailure.h"
#include "ostrel/AtomicFile.h"

using namespace OstrelOCRHelperSupport;
using namespace FocusedWindowOCRService;

namespace {

constexpr std::size_t largestPng = 79'999'999;  // what the helper accepts

void printStatus(const Response& response) {
  std::cout << "ready=" << (response.ready.value_or(false) ? "true" : "false")
            << " state=" << (response.state ? toString(*response.state) : "unknown");
  if (response.errorDomain) std::cout << " errorDomain=" << *response.errorDomain;
  if (response.errorCode) std::cout << " errorCode=" << *response.errorCode;
  std::cout << "\n";
}

Failure refused(const Response& response) {
  const std::string word = response.error.value_or("unknown");
  if (word == "timeout") {
    return Failure{exitTimedOut, "timeout", "the helper gave up: its time limit passed",
                   response.errorDomain, response.errorCode};
  }
  return Failure{exitFailed, "helper_refused", "the helper refused the request: " + word,
                 response.errorDomain, response.errorCode};
}

// The file's bytes, checked to be a PNG that decodes, or why not.
std::variant<std::pair<std::vector<std::uint8_t>, Bitmap>, Failure> readPng(
    const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return Failure{exitNoInput, "unreadable_file",
                   "cannot read " + file + ": " + std::strerror(errno)};
  }
  std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (in.bad()) return Failure{exitNoInput, "unreadable_file", "cannot read " + file};
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < sizeof signature ||
      !std::equal(std::begin(signature), std::end(signature), png.begin())) {
    return Failure{exitBadInput, "not_png", file + " is not a PNG file"};
  }
  if (png.size() > largestPng) {
    return Failure{exitBadInput, "not_png",
                   file + " is larger than the helper accepts (79,999,999 bytes)"};
  }
  auto bitmap = decodePNG(png);
  if (!bitmap) {
    return Failure{exitBadInput, "not_png",
                   file + " is not a readable PNG (truncated, corrupt, or larger than " +
                       std::to_string(Bitmap::maxPixels) + " pixels)"};
  }
  return std::pair{std::move(png), std::move(*bitmap)};
}

std::optional<Failure> writeAnnotated(Bitmap bitmap, const Response& response,
                                      const std::string& file) {
  std::vector<NormalizedRect> rects;
  for (const auto& rect :
       response.lineRects.value_or(std::vector<std::optional<NormalizedRect>>{})) {
    if (rect) rects.push_back(*rect);
  }
  strokeNormalizedRects(bitmap, rects);
  auto encoded = encodePNG(bitmap);
  const std::string_view bytes(encoded ? reinterpret_cast<const char*>(encoded->data()) : "",
                               encoded ? encoded->size() : 0);
  if (!encoded || !ostrel::writeFileAtomically(file, bytes)) {
    return Failure{exitIOError, "write_failed", "cannot write " + file};
  }
  return std::nullopt;
}

// The reply of the helper, or of this process's engine with --local, in the helper's form.
std::variant<Response, Failure> recognize(const Options& options, std::vector<std::uint8_t> png) {
  const double scale = options.scale.value_or(1);
  if (options.local) {
    auto left = warmUpLocally(options.timeoutMs);
    if (auto* failure = std::get_if<Failure>(&left)) return *failure;
    const RecognitionReport report =
        recognizeEncodedImageReport(std::move(png), scale, std::get<std::int64_t>(left)).get();
    Response response{.v = protocolVersion, .ok = true};
    if (report.context) {
      response.text = report.context->text;
      response.lineRects = report.context->lineRects;
      response.recognizer = report.context->recognizer;
    }
    response.accurateAttempts = report.accurateAttempts;
    response.errorDomain = report.errorDomain;
    response.errorCode = report.errorCode;
    response.ready = isVisionReady();
    response.state = recognitionState();
    return response;
  }
  RequestHeader header{.v = protocolVersion,
                       .cmd = "recognize",
                       .timeoutMs = options.timeoutMs,
                       .pointPixelScale = options.scale,
                       .pngByteCount = static_cast<std::int64_t>(png.size())};
  // The helper answers within its limit plus two seconds; allow for the transfer on top.
  const auto patience =
      std::chrono::milliseconds(std::min<std::int64_t>(options.timeoutMs, 3'600'000) + 10'000);
  auto response = exchange(socketURL(options.channel), header, png, patience);
  if (!response) return helperUnavailable(options.channel, localizedDescription(response.error()));
  return *response;
}

}  // namespace

int runStatusCommand(const Options& options) {
  const std::string command = options.command == Command::ping    ? "ping"
                              : options.command == Command::ready ? "ready"
                                                                  : "prewarm";
  auto response =
      exchange(socketURL(options.channel), RequestHeader{.v = protocolVersion, .cmd = command},
               std::nullopt, std::chrono::seconds(10));
  if (!response) {
    return report(helperUnavailable(options.channel, localizedDescription(response.error())),
                  options.json);
  }
  if (!response->ok) return report(refused(*response), options.json);
  if (options.json) {
    std::cout << encodeJSON(*response).value_or("{}") << "\n";
  } else {
    printStatus(*response);
  }
  if (options.command != Command::ping && response->state == RecognitionState::poisoned) {
    std::cerr << "ostrel-ocr: the helper's accurate recogniser is poisoned; it reads at the fast "
                 "level only\n";
    return exitTimedOut;
  }
  return exitOK;
}

int runRecognizeCommand(const Options& options) {
  auto input = readPng(*options.file);
  if (auto* failure = std::get_if<Failure>(&input)) return report(*failure, options.json);
  auto& [png, bitmap] = std::get<0>(input);

  auto answer = recognize(options, std::move(png));
  if (auto* failure = std::get_if<Failure>(&answer)) return report(*failure, options.json);
  const Response& response = std::get<Response>(answer);
  if (!response.ok) return report(refused(response), options.json);

  if (!response.text) {
    if (auto failure = recognitionFailure(response.errorDomain, response.errorCode, options.channel,
                                          options.timeoutMs)) {
      return report(*failure, options.json);
    }
  }
  if (options.json) {
    std::cout << encodeJSON(response).value_or("{}") << "\n";
  } else if (response.text) {
    std::cout << *response.text << "\n";
  }
  if (options.annotate) {
    if (auto failure = writeAnnotated(std::move(bitmap), response, *options.annotate)) {
      return report(*failure, options.json);
    }
  }
  if (!response.text || response.text->empty()) {
    std::cerr << "ostrel-ocr: no text found in " << *options.file << "\n";
    return exitNoText;
  }
  return exitOK;
}
