#include "CaptureCommands.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "CaptureOutcome.h"
#include "CaptureWork.h"
#include "LocalWarmUp.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRLog.h"
#include "RecognitionFailure.h"
#include "WindowSystem.h"
#include "ostrel/AtomicFile.h"

namespace {

using namespace FocusedWindowOCRService;

// Through the running helper unless --local, which first warms this process's recogniser up.
// The time limit left for the capture, or why there is none.
std::variant<std::int64_t, Failure> prepareRecognition(const Options& options) {
  if (options.local) return warmUpLocally(options.timeoutMs);
  setRemoteImageRecognizer(ocrHelperImageRecognizer(options.channel));
  return options.timeoutMs;
}

// Lets work a time limit abandoned finish and the log reach its file before the process ends.
void settle() {
  waitForCaptureWork();
  OCRLog::logger().drain();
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

// What the pipeline's ending means to the user of `what` ("the focused window" or "the window
// of process 4242 (editor)"); nothing when it ended with its result.
std::optional<Failure> failureOf(const CaptureOutcome& outcome, const std::string& what,
                                 const Options& options, std::int64_t timeoutMs) {
  const auto nothing = [&](std::string word, std::string message) {
    return Failure{exitNothingToCapture, std::move(word), std::move(message)};
  };
  const std::string pid = options.pid ? std::to_string(*options.pid) : "";
  switch (outcome.ending) {
    case CaptureEnding::captured: return std::nullopt;
    case CaptureEnding::nonPositiveTimeout:
      return Failure{exitUsage, "usage", "the time limit must be positive"};
    case CaptureEnding::noFrontmostApp:
      return nothing("nothing_focused", "no window has the focus, so there is nothing to read");
    case CaptureEnding::ownAppFrontmost:
      return nothing("self_focused", "the focused window belongs to this program itself");
    case CaptureEnding::screenCaptureDenied:
      return nothing("no_screen_access",
                     "the screen cannot be read: no display is reachable (DISPLAY), or reading "
                     "other windows is not allowed");
    case CaptureEnding::noSuchProcess:
      return nothing("no_such_process", "no process has the ID " + pid);
    case CaptureEnding::noWindow:
      return nothing("no_window", what + " does not exist: the process has no window");
    case CaptureEnding::windowMinimized:
      return nothing("window_minimized", what + " is minimised; restore it to read it");
    case CaptureEnding::windowNotOnScreen:
      return nothing("window_not_on_screen",
                     what + " is not on screen (on another desktop, or hidden)");
    case CaptureEnding::noCapturableWindow:
      return nothing("no_capturable_window", what + " gave no image to read");
    case CaptureEnding::noText: {
      if (auto failure = recognitionFailure(outcome.errorDomain, outcome.errorCode, options.channel,
                                            timeoutMs)) {
        return failure;
      }
      return Failure{exitNoText, "no_text", "no text found in " + what};
    }
    case CaptureEnding::timedOut:
      return Failure{exitTimedOut, "timeout",
                     "no answer within the time limit of " + std::to_string(timeoutMs) + " ms",
                     outcome.errorDomain, outcome.errorCode};
    case CaptureEnding::cancelled:
      return Failure{exitFailed, "cancelled", "the capture was cancelled"};
    case CaptureEnding::failed:
      return Failure{exitFailed, "capture_failed",
                     "reading " + what + " failed: " +
                         errorDescription(OCRErrorCode{outcome.errorDomain.value_or("unknown"),
                                                       outcome.errorCode.value_or(0)}),
                     outcome.errorDomain, outcome.errorCode};
  }
  return Failure{};
}

}  // namespace

int runFocusedCommand(const Options& options) {
  auto prepared = prepareRecognition(options);
  if (auto* failure = std::get_if<Failure>(&prepared)) return report(*failure, options.json);
  const std::int64_t timeoutMs = std::get<std::int64_t>(prepared);

  auto [context, outcome] = focusedWindowContextWithOutcome(timeoutMs);
  settle();
  if (auto failure = failureOf(outcome, "the focused window", options, options.timeoutMs)) {
    return report(*failure, options.json);
  }
  if (options.json) {
    std::cout << nlohmann::json(*context).dump() << "\n";
  } else {
    std::cout << context->text << "\n";
  }
  return exitOK;
}

int runWindowCommand(const Options& options) {
  auto prepared = prepareRecognition(options);
  if (auto* failure = std::get_if<Failure>(&prepared)) return report(*failure, options.json);
  const std::int64_t timeoutMs = std::get<std::int64_t>(prepared);

  const std::string name = processName(*options.pid);
  const std::string app = options.app.value_or(name);
  auto [capture, outcome] = virethWindowContextWithOutcome(*options.pid, app, timeoutMs);
  settle();
  const std::string what =
      "the window of process " + std::to_string(*options.pid) + " (" + name + ")";
  std::optional<Failure> failure = failureOf(outcome, what, options, options.timeoutMs);
  if (!capture) return report(failure.value_or(Failure{}), options.json);
  if (!failure && capture->ocrText.value_or("").empty()) {
    failure = Failure{exitNoText, "no_text", "no text found in " + what};
  }

  if (options.png) {
    const std::string_view bytes(reinterpret_cast<const char*>(capture->pngData.data()),
                                 capture->pngData.size());
    if (!ostrel::writeFileAtomically(*options.png, bytes)) {
      return report(Failure{exitIOError, "write_failed", "cannot write " + *options.png},
                    options.json);
    }
  }
  // The image came back: it is printed whether or not its text was recognised.
  if (options.json) {
    nlohmann::ordered_json out{
        {"pixelWidth", capture->pixelWidth},           {"pixelHeight", capture->pixelHeight},
        {"pointPixelScale", capture->pointPixelScale}, {"capturedAt", iso8601(capture->capturedAt)},
        {"pngBytes", capture->pngData.size()},
    };
    if (options.png) out["png"] = *options.png;
    out["ocrText"] = capture->ocrText ? nlohmann::ordered_json(*capture->ocrText) : nullptr;
    if (failure) out["error"] = nlohmann::ordered_json::parse(failureJSON(*failure));
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    std::cout << "image=" << capture->pixelWidth << "x" << capture->pixelHeight
              << " pointScale=" << capture->pointPixelScale
              << " pngBytes=" << capture->pngData.size()
              << " capturedAt=" << iso8601(capture->capturedAt) << "\n";
    if (capture->ocrText) std::cout << *capture->ocrText << "\n";
  }
  if (failure) {
    std::cerr << "ostrel-ocr: " << failure->message << "\n";
    return failure->exitStatus;
  }
  return exitOK;
}
