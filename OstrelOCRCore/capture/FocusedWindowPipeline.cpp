#include "FocusedWindowPipeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "CaptureLogFields.h"
#include "CaptureSettings.h"
#include "CaptureWork.h"
#include "CaughtError.h"
#include "OCRTextCollector.h"
#include "OCRTimeoutRaceGate.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/HelperTimeLimits.h"
#include "OstrelOCRCore/OCRLog.h"
#include "TextScan.h"
#include "WallClock.h"
#include "WindowImageCapture.h"
#include "WindowSystemBudget.h"

namespace FocusedWindowOCRService {

namespace {

using Clock = std::chrono::system_clock;

void logTavik(bool atDebug, const std::string& message) {
  if (atDebug)
    OCRLog::debug(OCRLog::Category::tavik, message);
  else
    OCRLog::info(OCRLog::Category::tavik, message);
}

std::string scaleField(double scale) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", scale);
  return text;
}

OCRResultOf<RecognitionReport> recognizeThroughHook(const RemoteImageRecognizer& hook,
                                                    std::vector<std::uint8_t> png, double scale,
                                                    std::int64_t timeoutMs) {
  try {
    return hook(std::move(png), scale, timeoutMs).get();
  } catch (...) {
    return std::unexpected(caughtError());
  }
}

OCRResultOf<RecognitionReport> recognizeHere(const CapturedWindowImage& image, Deadline deadline,
                                             std::stop_token stop) {
  try {
    OCRResultOf<OCRScan> scan = recognizeText(image, deadline, stop).get();
    if (!scan) return std::unexpected(scan.error());
    return scan->report();
  } catch (...) {
    return std::unexpected(caughtError());
  }
}

}  // namespace

OCRResultOf<std::optional<FocusedWindowContext>> runCaptureAndOCR(const Target& target,
                                                                  std::int64_t overallTimeoutMs,
                                                                  std::stop_token stop,
                                                                  CaptureOutcome* outcome) {
  const auto overallStart = wallClockNow();
  // Fixed before the capture, so the capture's time comes out of recognition's share.
  const Deadline deadline = ostrel::bootDeadlineAfter(overallTimeoutMs);
  const auto captureStart = wallClockNow();

  auto captured = [&] {
    WindowSystemBudgetScope budget({deadline, stop});
    return captureFocusedWindowImage(target, outcome);
  }();
  if (!captured) return std::unexpected(captured.error());
  if (!*captured) {
    OCRLog::info(OCRLog::Category::tavik,
                 "focused-window OCR found no capturable window app=" + target.appName);
    return std::optional<FocusedWindowContext>();
  }
  const CapturedWindowImage& image = **captured;
  const std::int64_t captureMs = elapsedMilliseconds(captureStart);
  if (stop.stop_requested()) return std::unexpected(cancellationError());

  const auto recognitionStart = wallClockNow();
  const RemoteImageRecognizer hook = remoteImageRecognizer();
  std::optional<std::vector<std::uint8_t>> png;
  if (hook) png = pngData(*image.image);
  const bool throughHelper = hook && png;
  OCRResultOf<RecognitionReport> report = std::unexpected(cancellationError());
  if (throughHelper) {
    // What is left of the budget after the capture, but never less than the helper's minimum.
    const std::int64_t left =
        overallTimeoutMs < INT64_MIN + captureMs ? INT64_MIN : overallTimeoutMs - captureMs;
    report =
        recognizeThroughHook(hook, std::move(*png), image.pointPixelScale,
                             std::max(left, OstrelOCRHelperSupport::smallestRecognitionTimeoutMs));
  } else {
    report = recognizeHere(image, deadline, stop);
  }
  if (!report) return std::unexpected(report.error());
  if (stop.stop_requested()) return std::unexpected(cancellationError());

  const std::string path = throughHelper ? "helper" : "local";
  if (outcome) {
    outcome->path = path;
    outcome->errorDomain = report->errorDomain;
    outcome->errorCode = report->errorCode;
    outcome->accurateAttempts = report->accurateAttempts;
  }
  if (report->context && !report->context->text.empty()) {
    const FocusedWindowContext& context = *report->context;
    const std::int64_t recognitionMs = elapsedMilliseconds(recognitionStart);
    const std::int64_t totalMs = elapsedMilliseconds(overallStart);
    const std::string recognizer =
        context.recognizer ? std::string(toString(*context.recognizer)) : "unknown";
    OCRLog::info(OCRLog::Category::tavik,
                 "focused-window OCR captured app=" + target.appName +
                     " chars=" + std::to_string(graphemeCount(context.text)) + " spatialLines=" +
                     std::to_string(locatedLineCount(context)) + " recognizer=" + recognizer +
                     " accurateAttempts=" + attemptsField(report->accurateAttempts) +
                     " errorDomain=" + domainField(report->errorDomain) +
                     " errorCode=" + codeField(report->errorCode) +
                     " image=" + std::to_string(image.image->width()) + "x" +
                     std::to_string(image.image->height()) +
                     " pointScale=" + scaleField(image.pointPixelScale) + " path=" + path +
                     " captureMs=" + std::to_string(captureMs) + " recognitionMs=" +
                     std::to_string(recognitionMs) + " totalMs=" + std::to_string(totalMs) +
                     " visionState=" + std::string(toString(recognitionState())));
    if (outcome) outcome->ending = CaptureEnding::captured;
    return std::optional<FocusedWindowContext>(context);
  }
  OCRLog::info(OCRLog::Category::tavik,
               "focused-window OCR produced no text app=" + target.appName + " path=" + path +
                   " recognizer=none accurateAttempts=" + attemptsField(report->accurateAttempts) +
                   " errorDomain=" + domainField(report->errorDomain) +
                   " errorCode=" + codeField(report->errorCode));
  if (outcome) outcome->ending = CaptureEnding::noText;
  return std::optional<FocusedWindowContext>();
}

std::optional<FocusedWindowContext> focusedWindowContext(std::int64_t timeoutMs,
                                                         std::stop_token stop,
                                                         CaptureOutcome* outcome) {
  CaptureOutcome ignored;
  if (!outcome) outcome = &ignored;
  if (timeoutMs <= 0) {
    outcome->ending = CaptureEnding::nonPositiveTimeout;
    OCRLog::debug(OCRLog::Category::tavik, "focused-window OCR skipped - non-positive timeout=" +
                                               std::to_string(timeoutMs) + "ms");
    return std::nullopt;
  }
  std::optional<Target> target;
  // The lookup asks the desktop too (a compositor's IPC, a D-Bus service): within the budget.
  const Deadline lookupDeadline = ostrel::bootDeadlineAfter(timeoutMs);
  runOnMainThread([&] {
    WindowSystemBudgetScope budget({lookupDeadline, stop});
    target = resolveFrontmostTarget(outcome);
  });
  if (!target) return std::nullopt;

  // The work may outlive this call when the time limit ends it first: it records its ending
  // in an object of its own, read only when the work has won the race.
  auto workOutcome = std::make_shared<CaptureOutcome>();
  auto result = runWithTimeout<std::optional<FocusedWindowContext>>(
      timeoutMs,
      [target = *target, timeoutMs, stop, workOutcome](std::stop_token workStop) {
        CaptureWorkScope counted;
        // The work stops when the race is decided or, even before the gate hears of it, when
        // the caller cancels.
        std::stop_source either;
        std::stop_callback raceDecided(workStop, [&] { either.request_stop(); });
        std::stop_callback callerCancelled(stop, [&] { either.request_stop(); });
        return runCaptureAndOCR(target, timeoutMs, either.get_token(), workOutcome.get());
      },
      stop);
  if (result) {
    *outcome = *workOutcome;
    return *result;
  }

  const OCRErrorCode& error = result.error();
  outcome->setError(error);
  const std::string app = " app=" + target->appName;
  if (error == errorCode(OCRError::timedOut)) {
    outcome->ending = CaptureEnding::timedOut;
    logTavik(false,
             "focused-window OCR timed out" + app + " timeout=" + std::to_string(timeoutMs) +
                 "ms recognizer=none accurateAttempts=unknown errorDomain=timeout errorCode=0");
  } else if (error.domain == cancellationErrorDomain) {
    outcome->ending = CaptureEnding::cancelled;
    logTavik(true,
             "focused-window OCR cancelled" + app +
                 " recognizer=none accurateAttempts=unknown errorDomain=cancelled errorCode=0");
  } else {
    outcome->ending = CaptureEnding::failed;
    logTavik(false, "focused-window OCR failed" + app +
                        " recognizer=none accurateAttempts=unknown errorDomain=" + error.domain +
                        " errorCode=" + std::to_string(error.code));
  }
  return std::nullopt;
}

std::future<std::optional<FocusedWindowContext>> recognizeFocusedWindowContext(
    std::int64_t timeoutMs, std::stop_token stop) {
  auto promise = std::make_shared<std::promise<std::optional<FocusedWindowContext>>>();
  auto future = promise->get_future();
  startCaptureWork([promise, timeoutMs, stop] {
    std::optional<FocusedWindowContext> context;
    try {
      context = focusedWindowContext(timeoutMs, stop);
    } catch (...) {
      // Allocation failure: nothing, as for any other failure.
    }
    promise->set_value(std::move(context));
  });
  return future;
}

std::future<std::optional<std::string>> recognizeFocusedWindowText(std::int64_t timeoutMs,
                                                                   std::stop_token stop) {
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto future = promise->get_future();
  startCaptureWork([promise, timeoutMs, stop] {
    std::optional<std::string> text;
    try {
      if (auto context = focusedWindowContext(timeoutMs, stop)) text = std::move(context->text);
    } catch (...) {
    }
    promise->set_value(std::move(text));
  });
  return future;
}

}  // namespace FocusedWindowOCRService
