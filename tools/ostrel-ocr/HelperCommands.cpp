#include "HelperCommands.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "CommandLine.h"
#include "Drawing.h"
#include "ImageCodec.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"

using namespace OstrelOCRHelperSupport;

namespace {

struct Options {
  ostrel::Channel channel = ostrel::Channel::development;
  std::optional<std::string> file;
  std::optional<std::int64_t> timeoutMs;
  std::optional<double> scale;
  bool json = false;
  std::optional<std::string> annotate;
};

std::optional<Options> parse(std::span<const std::string> arguments, bool takesFile,
                             std::string& problem) {
  Options options;
  options.channel = channelFromEnvironment();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    if (argument == "--channel") {
      auto channel = channelArgument(value(), problem);
      if (!channel) return std::nullopt;
      options.channel = *channel;
    } else if (takesFile && argument == "--timeout-ms") {
      auto raw = value();
      auto number = raw ? wholeNumber(*raw) : std::nullopt;
      if (!number) {
        problem = "--timeout-ms takes a whole number of milliseconds";
        return std::nullopt;
      }
      options.timeoutMs = *number;
    } else if (takesFile && argument == "--scale") {
      auto raw = value();
      char* end = nullptr;
      double parsed = raw ? std::strtod(raw->c_str(), &end) : 0;
      if (!raw || raw->empty() || *end != '\0' || !(parsed > 0) || parsed > 64) {
        problem = "--scale takes the image's pixels per point, such as 1 or 2";
        return std::nullopt;
      }
      options.scale = parsed;
    } else if (takesFile && argument == "--json") {
      options.json = true;
    } else if (takesFile && argument == "--annotate") {
      options.annotate = value();
      if (!options.annotate) {
        problem = "--annotate takes an output file";
        return std::nullopt;
      }
    } else if (takesFile && !options.file && !argument.starts_with("--")) {
      options.file = argument;
    } else {
      problem = "unexpected argument " + argument;
      return std::nullopt;
    }
  }
  if (takesFile && !options.file) {
    problem = "recognize needs a PNG file";
    return std::nullopt;
  }
  return options;
}

int reportUnavailable(const ProtocolError& error, ostrel::Channel channel) {
  std::cerr << "ostrel-ocr: the OCR helper for channel " << toString(channel)
            << " is not answering (" << localizedDescription(error) << ").\n"
            << "Start it with: OstrelOCRHelper --channel " << toString(channel) << "\n";
  return exitUnavailable;
}

void printStatus(const Response& response) {
  std::cout << "ready=" << (response.ready.value_or(false) ? "true" : "false")
            << " state=" << (response.state ? toString(*response.state) : "unknown");
  if (response.errorDomain) std::cout << " errorDomain=" << *response.errorDomain;
  if (response.errorCode) std::cout << " errorCode=" << *response.errorCode;
  std::cout << "\n";
}

}  // namespace

int runStatusCommand(const std::string& command, std::span<const std::string> arguments) {
  std::string problem;
  auto options = parse(arguments, false, problem);
  if (!options) return usage(problem);
  auto response =
      exchange(socketURL(options->channel), RequestHeader{.v = protocolVersion, .cmd = command},
               std::nullopt, std::chrono::seconds(10));
  if (!response) return reportUnavailable(response.error(), options->channel);
  if (!response->ok) {
    std::cerr << "ostrel-ocr: the helper refused: " << response->error.value_or("unknown") << "\n";
    return exitRefused;
  }
  printStatus(*response);
  return exitOK;
}

int runRecognizeCommand(std::span<const std::string> arguments) {
  std::string problem;
  auto options = parse(arguments, true, problem);
  if (!options) return usage(problem);

  std::ifstream in(*options->file, std::ios::binary);
  if (!in) {
    std::cerr << "ostrel-ocr: cannot read " << *options->file << "\n";
    return exitIOError;
  }
  std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < sizeof signature ||
      !std::equal(std::begin(signature), std::end(signature), png.begin())) {
    std::cerr << "ostrel-ocr: " << *options->file << " is not a PNG file\n";
    return exitBadInput;
  }
  if (png.size() > 79'999'999) {
    std::cerr << "ostrel-ocr: " << *options->file
              << " is larger than the helper accepts (79,999,999 bytes)\n";
    return exitBadInput;
  }

  RequestHeader header{.v = protocolVersion,
                       .cmd = "recognize",
                       .timeoutMs = options->timeoutMs,
                       .pointPixelScale = options->scale,
                       .pngByteCount = static_cast<std::int64_t>(png.size())};
  // The helper answers within its limit plus two seconds; allow for the transfer on top.
  const std::int64_t limit = std::max<std::int64_t>(options->timeoutMs.value_or(8000), 250);
  const auto patience =
      std::chrono::milliseconds(std::min<std::int64_t>(limit, 3'600'000) + 10'000);
  auto response = exchange(socketURL(options->channel), header, png, patience);
  if (!response) return reportUnavailable(response.error(), options->channel);

  if (options->json) {
    std::cout << encodeJSON(*response).value_or("{}") << "\n";
  } else if (response->ok && response->text) {
    std::cout << *response->text << "\n";
  }
  if (!response->ok) {
    std::cerr << "ostrel-ocr: the helper answered " << response->error.value_or("an error") << "\n";
    return exitRefused;
  }
  if (!options->json && !response->text) {
    std::cerr << "ostrel-ocr: no text found";
    if (response->errorDomain)
      std::cerr << " (errorDomain=" << *response->errorDomain
                << " errorCode=" << response->errorCode.value_or(0) << ")";
    std::cerr << "\n";
  }

  if (options->annotate) {
    auto bitmap = FocusedWindowOCRService::decodePNG(png);
    if (!bitmap) {
      std::cerr << "ostrel-ocr: cannot decode " << *options->file << " to annotate it\n";
      return exitBadInput;
    }
    std::vector<FocusedWindowOCRService::NormalizedRect> rects;
    for (const auto& rect : response->lineRects.value_or(
             std::vector<std::optional<FocusedWindowOCRService::NormalizedRect>>{})) {
      if (rect) rects.push_back(*rect);
    }
    FocusedWindowOCRService::strokeNormalizedRects(*bitmap, rects);
    auto encoded = FocusedWindowOCRService::encodePNG(*bitmap);
    std::ofstream out(*options->annotate, std::ios::binary);
    if (!encoded || !out.write(reinterpret_cast<const char*>(encoded->data()),
                               static_cast<std::streamsize>(encoded->size()))) {
      std::cerr << "ostrel-ocr: cannot write " << *options->annotate << "\n";
      return exitIOError;
    }
  }
  return exitOK;
}
