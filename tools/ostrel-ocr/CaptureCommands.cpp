#include "CaptureCommands.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "CommandLine.h"
#include "HelperCommands.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRLog.h"
#include "CaptureWork.h"
#include "ostrel/AtomicFile.h"
#include "ostrel/Channel.h"

namespace {

using namespace FocusedWindowOCRService;

constexpr std::int64_t defaultTimeoutMs = 8000;

struct CaptureOptions {
  ostrel::Channel channel = ostrel::Channel::development;
  std::int64_t timeoutMs = defaultTimeoutMs;
  bool local = false;
  bool json = false;
  std::optional<std::int32_t> pid;
  std::optional<std::string> png;
  std::optional<std::string> app;
};

// Parses the options both commands share, and --pid, --png and --app when `window`.
std::optional<CaptureOptions> parse(std::span<const std::string> arguments, bool window,
                                    std::string& problem) {
  CaptureOptions options;
  options.channel = channelFromEnvironment();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      return arguments[++i];
    };
    if (argument == "--local") {
      options.local = true;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--timeout-ms") {
      auto raw = value();
      auto number = raw ? wholeNumber(*raw) : std::nullopt;
      if (!number) {
        problem = "--timeout-ms takes a whole number of milliseconds";
        return std::nullopt;
      }
      options.timeoutMs = *number;
    } else if (argument == "--channel") {
      auto channel = channelArgument(value(), problem);
      if (!channel) return std::nullopt;
      options.channel = *channel;
    } else if (window && argument == "--pid") {
      auto raw = value();
      auto number = raw ? wholeNumber(*raw) : std::nullopt;
      if (!number || *number < 1 || *number > INT32_MAX) {
        problem = "--pid takes a process ID";
        return std::nullopt;
      }
      options.pid = static_cast<std::int32_t>(*number);
    } else if (window && argument == "--png") {
      options.png = value();
      if (!options.png || options.png->empty()) {
        problem = "--png takes a file name";
        return std::nullopt;
      }
    } else if (window && argument == "--app") {
      options.app = value();
      if (!options.app) {
        problem = "--app takes a name";
        return std::nullopt;
      }
    } else {
      problem = "unknown option " + argument;
      return std::nullopt;
    }
  }
  if (window && !options.pid) {
    problem = "window needs --pid";
    return std::nullopt;
  }
  return options;
}

// Through the running helper unless --local.
void chooseRecognizer(const CaptureOptions& options) {
  if (!options.local) setRemoteImageRecognizer(ocrHelperImageRecognizer(options.channel));
}

// Lets work a time limit abandoned finish and the log reach its file before the process ends.
void settle() {
  waitForCaptureWork();
  OCRLog::logger().drain();
}

void explainNothing(const std::string& what, const CaptureOptions& options) {
  std::cerr << "ostrel-ocr: " << what
            << "; the log says why: " << OCRLog::logger().fileURL().string() << "\n";
  if (!options.local)
    std::cerr << "ostrel-ocr: (is the OCR helper running? --local recognises in this process)\n";
}

std::string processName(std::int32_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name.empty()) return "unknown";
  return name;
}

std::string iso8601(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

}  // namespace

int runFocusedCommand(std::span<const std::string> arguments) {
  std::string problem;
  auto options = parse(arguments, false, problem);
  if (!options) return usage(problem);
  chooseRecognizer(*options);

  std::optional<FocusedWindowContext> context =
      recognizeFocusedWindowContext(options->timeoutMs).get();
  if (context) {
    if (options->json) {
      std::cout << nlohmann::json(*context).dump() << "\n";
    } else {
      std::cout << context->text << "\n";
    }
  }
  std::cout.flush();
  settle();
  if (!context) {
    explainNothing("no text from the focused window", *options);
    return exitRefused;
  }
  return exitOK;
}

int runWindowCommand(std::span<const std::string> arguments) {
  std::string problem;
  auto options = parse(arguments, true, problem);
  if (!options) return usage(problem);
  chooseRecognizer(*options);

  const std::string app = options->app.value_or(processName(*options->pid));
  std::optional<VirethWindowContextCapture> capture =
      captureVirethWindowContext(*options->pid, app, options->timeoutMs).get();
  settle();
  if (!capture) {
    explainNothing("no window of process " + std::to_string(*options->pid) + " was captured",
                   *options);
    return exitRefused;
  }
  if (options->png) {
    const std::string_view bytes(reinterpret_cast<const char*>(capture->pngData.data()),
                                 capture->pngData.size());
    if (!ostrel::writeFileAtomically(*options->png, bytes)) {
      std::cerr << "ostrel-ocr: cannot write " << *options->png << "\n";
      return exitIOError;
    }
  }
  if (options->json) {
    nlohmann::ordered_json out{
        {"pixelWidth", capture->pixelWidth},           {"pixelHeight", capture->pixelHeight},
        {"pointPixelScale", capture->pointPixelScale}, {"capturedAt", iso8601(capture->capturedAt)},
        {"pngBytes", capture->pngData.size()},
    };
    if (options->png) out["png"] = *options->png;
    out["ocrText"] = capture->ocrText ? nlohmann::ordered_json(*capture->ocrText) : nullptr;
    std::cout << out.dump() << "\n";
  } else {
    std::cout << "image=" << capture->pixelWidth << "x" << capture->pixelHeight
              << " pointScale=" << capture->pointPixelScale
              << " pngBytes=" << capture->pngData.size()
              << " capturedAt=" << iso8601(capture->capturedAt) << "\n";
    if (capture->ocrText) std::cout << *capture->ocrText << "\n";
  }
  if (!capture->ocrText) {
    std::cerr << "ostrel-ocr: the window's text was not recognised; the log says why: "
              << OCRLog::logger().fileURL().string() << "\n";
  }
  return exitOK;
}
