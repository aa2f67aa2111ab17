/*
 * Runs the two commands that read a window: the focused one, or that of a given process. Both call
 * prepare(), which checks the target and readies a recogniser, then capture under a time limit,
 * settle leftover work and pass a Reading to finishReading(). Pipeline endings become user-facing
 * failures in failureOf(), which the early checks share. Throughout, an empty optional Failure
 * means carry on.
 */
#include "CaptureCommands.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <string_view>

#include "CaptureOutcome.h"
#include "CaptureWork.h"
#include "Clipboard.h"
#include "FrontmostTarget.h"
#include "HelperCheck.h"
#include "LocalWarmUp.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OCRLog.h"
#include "ReadingJSON.h"
#include "ReadingOutput.h"
#include "RecognitionFailure.h"
#include "ScreenAccessAdvice.h"
#include "WindowImageCapture.h"
#include "WindowSystem.h"
#include "WindowSystemBudget.h"
#include "ostrel/AtomicFile.h"
#include "ostrel/BootClock.h"

namespace {

using namespace FocusedWindowOCRService;
using Clock = std::chrono::steady_clock;

// The steady clock keeps the figure right when the system time is changed meanwhile. Fractions are
// cut off: 1999 microseconds count as 1 ms.
std::int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Lets work a time limit abandoned finish and the log reach its file before the process ends.
void settle() {
  // The work is waited for first; anything it logged after an earlier drain could be lost.
  waitForCaptureWork();
  OCRLog::logger().drain();
}

// The kernel keeps at most 15 characters here, so "gnome-terminal-server" reads as
// "gnome-terminal-". A process that is gone gives "unknown" and no error; checkTarget() reports it
// later.
std::string processName(std::int32_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name.empty()) return "unknown";
  return name;
}

// UTC in whole seconds, hence the literal Z. With a four-digit year the stamp takes 20 characters
// and a NUL, well within the buffer.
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
                                 const Options& options, const Environment& environment) {
  // Shared by the endings where the request was fine but there was no window or image to read;
  // they differ only in word and message, not in exit status.
  const auto nothing = [&](std::string word, std::string message) {
    return Failure{exitNothingToCapture, std::move(word), std::move(message)};
  };
  // Empty for the focused command, which may have no pid; only the noSuchProcess message uses it.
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
      return screenAccessFailure(outcome.refusal, environment);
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
      // This ending covers both a recogniser that failed and a window without text. The error
      // domain and code decide which; without a failure the command goes on with an empty text.
      if (auto failure = recognitionFailure(outcome.errorDomain, outcome.errorCode, options)) {
        return failure;
      }
      return std::nullopt;  // read, and no text in it
    }
    case CaptureEnding::timedOut:
      return Failure{
          exitTimedOut, "timeout",
          "no answer within the time limit of " + std::to_string(options.timeoutMs) + " ms",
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
  // Reached only by a value that no case above names.
  return Failure{};
}

// What can be known before any recognition: a display, the focused application, the process
// and its windows. Nothing when the capture may go ahead.
std::optional<Failure> checkTarget(const Options& options, const Environment& environment,
                                   const std::string& what) {
  // This deadline covers the checks alone. The capture is later given options.timeoutMs afresh, so
  // a limit of 5000 ms applies to both phases separately.
  const WindowSystemBudget budget{ostrel::bootDeadlineAfter(options.timeoutMs), {}};
  CaptureOutcome outcome;
  if (options.command == Command::focused) {
    // When no target is found, the reason is taken from outcome, which the call receives for that
    // purpose.
    if (resolveFrontmostTarget(budget, &outcome)) return std::nullopt;
    return failureOf(outcome, what, options, environment);
  }
  WindowSystem& system = *windowSystem();
  // A missing process skips the listing and goes straight to whyNoWindow(), which supplies the
  // ending.
  if (system.processExists(*options.pid)) {
    auto windows = system.shareableWindows(/*excludingDesktopWindows=*/false,
                                           /*onScreenWindowsOnly=*/false, budget);
    // Only a failed listing matters here; the windows themselves are not used. A refusal of screen
    // access is asked for first because it tells the user more than the general capture error.
    if (!windows) {
      if (auto refusal = system.screenAccessRefusal(budget)) {
        return screenAccessFailure(refusal, environment);
      }
      outcome.setError(windows.error());
      outcome.ending = CaptureEnding::failed;
      return failureOf(outcome, what, options, environment);
    }
  }
  outcome.ending = whyNoWindow(system, *options.pid, budget);
  // A process with a window on screen: the capture decides.
  if (outcome.ending == CaptureEnding::noCapturableWindow) return std::nullopt;
  return failureOf(outcome, what, options, environment);
}

// The checks, then this process's recogniser warmed up (--local), or the helper asked whether
// it answers and made the route of every recognition.
std::optional<Failure> prepare(const Options& options, const Environment& environment,
                               const std::string& what) {
  if (options.local) {
    // Warms up while the display and the window are looked at.
    if (auto failure = startLocalRecognizer(options, environment)) return failure;
  }
  if (auto failure = checkTarget(options, environment, what)) return failure;
  // Waiting comes after the target check, so a missing window is reported without sitting through
  // the warm-up.
  if (options.local) return awaitLocalWarmUp(options.warmUpMs);
  if (auto failure = checkHelper(options)) return failure;
  // Set only once the helper has passed its check, and before the capture that will use it. Word
  // details are requested only for JSON output.
  setRemoteImageRecognizer(OstrelOCRHelperSupport::ocrHelperImageRecognizer(
      options.channel, {.languages = options.languages.value_or(""), .words = options.json}));
  return std::nullopt;
}

// Without a context the text, lines and recogniser keep their defaults, while the image size and
// time are still filled in. The callers take `start` before prepare(), so elapsedMs includes the
// checks and any wait for the warm-up.
Reading readingOf(const FocusedWindowContext* context, const CapturedImageSize& image,
                  Clock::time_point start) {
  Reading reading{.imageWidth = image.width,
                  .imageHeight = image.height,
                  .pointPixelScale = image.pointPixelScale};
  if (context) {
    reading.text = context->text;
    reading.lineRects = context->lineRects;
    reading.lineWords = context->lineWords;
    reading.recognizer = context->recognizer;
  }
  reading.elapsedMs = millisecondsSince(start);
  return reading;
}

}  // namespace

int runFocusedCommand(const Options& options, const Environment& environment) {
  const auto start = Clock::now();
  const std::string what = "the focused window";
  if (auto failure = prepare(options, environment, what)) return report(*failure, options.json);

  auto [context, outcome] = focusedWindowContextWithOutcome(options.timeoutMs);
  settle();
  if (auto failure = failureOf(outcome, what, options, environment)) {
    return report(*failure, options.json);
  }
  // A window without text gets here too, possibly with no context or image size, and is still
  // reported as a reading.
  const Reading reading =
      readingOf(context ? &*context : nullptr, outcome.image.value_or(CapturedImageSize{}), start);
  std::optional<Failure> failure;
  // A failed copy does not return early: it goes to finishReading() together with the text that
  // was read.
  if (options.copy && !reading.text.empty()) failure = copyToClipboard(reading.text, environment);
  return finishReading(options, readingJSON(reading), reading.text, what, std::move(failure));
}

int runWindowCommand(const Options& options, const Environment& environment) {
  const auto start = Clock::now();
  const std::string name = processName(*options.pid);
  const std::string what =
      "the window of process " + std::to_string(*options.pid) + " (" + name + ")";
  if (auto failure = prepare(options, environment, what)) return report(*failure, options.json);

  // The --app style override changes only the name given to the capture; messages keep the process
  // name in `what`.
  const std::string app = options.app.value_or(name);
  auto [capture, outcome] = virethWindowContextWithOutcome(*options.pid, app, options.timeoutMs);
  settle();
  // Held back for now, since a capture can come with a failed recognition. Only a missing capture
  // ends the command here.
  std::optional<Failure> failure = failureOf(outcome, what, options, environment);
  if (!capture) return report(failure.value_or(Failure{}), options.json);

  // Written before any output, so a failed write ends the command with that error alone. A
  // recognition failure does not prevent the image from being saved.
  if (options.png) {
    const std::string_view bytes(reinterpret_cast<const char*>(capture->pngData.data()),
                                 capture->pngData.size());
    if (!ostrel::writeFileAtomically(*options.png, bytes)) {
      return report(Failure{exitIOError, "write_failed", "cannot write " + *options.png},
                    options.json);
    }
  }
  // The image came back: it is printed whether or not its text was recognised.
  const FocusedWindowContext* context = outcome.context ? &*outcome.context : nullptr;
  Reading reading = readingOf(
      context, {capture->pixelWidth, capture->pixelHeight, capture->pointPixelScale}, start);
  // Without a context the capture may still carry plain text; it is used without line positions or
  // a recogniser name.
  if (!context && capture->ocrText) reading.text = *capture->ocrText;
  nlohmann::ordered_json object = readingJSON(reading);
  object["pid"] = *options.pid;
  object["capturedAt"] = iso8601(capture->capturedAt);
  object["pngBytes"] = capture->pngData.size();
  if (options.png) object["png"] = *options.png;
  if (!options.json) {
    std::cout << "image=" << capture->pixelWidth << "x" << capture->pixelHeight
              << " pointScale=" << capture->pointPixelScale
              << " pngBytes=" << capture->pngData.size()
              << " capturedAt=" << iso8601(capture->capturedAt) << "\n";
  }
  // An earlier recognition failure is kept: nothing is copied then, and no copy error can replace
  // it.
  if (!failure && options.copy && !reading.text.empty()) {
    failure = copyToClipboard(reading.text, environment);
  }
  return finishReading(options, std::move(object), reading.text, what, std::move(failure));
}
