#include "FocusedWindowPipeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "CaptureLogFields.h"
#include "CaptureRecognition.h"
#include "CaptureSettings.h"
#include "CaptureWork.h"
#include "CaughtError.h"
#include "OCRTextCollector.h"
#include "OCRTimeoutRaceGate.h"
#include "OnceDelivery.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/HelperTimeLimits.h"
#include "OstrelOCRCore/OCRLog.h"
#include "WallClock.h"
#include "WindowImageCapture.h"

namespace FocusedWindowOCRService {

namespace {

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

using Delivery = OnceDelivery<FocusedWindowResult>;

FocusedWindowResult nothing(CaptureOutcome outcome) {
  return {std::nullopt, std::move(outcome)};
}

// The ending of a call whose race did not return a result: its one line.
CaptureOutcome failureOutcome(const OCRErrorCode& error, const Target& target,
                              std::int64_t timeoutMs) {
  CaptureOutcome outcome;
  outcome.setError(error);
  const std::string app = " app=" + target.appName;
  if (error == errorCode(OCRError::timedOut)) {
    outcome.ending = CaptureEnding::timedOut;
    logTavik(false,
             "focused-window OCR timed out" + app + " timeout=" + std::to_string(timeoutMs) +
                 "ms recognizer=none accurateAttempts=unknown errorDomain=timeout errorCode=0");
  } else if (error.domain == cancellationErrorDomain) {
    outcome.ending = CaptureEnding::cancelled;
    logTavik(true,
             "focused-window OCR cancelled" + app +
                 " recognizer=none accurateAttempts=unknown errorDomain=cancelled errorCode=0");
  } else {
    outcome.ending = CaptureEnding::failed;
    logTavik(false, "focused-window OCR failed" + app +
                        " recognizer=none accurateAttempts=unknown errorDomain=" + error.domain +
                        " errorCode=" + std::to_string(error.code));
  }
  return outcome;
}

// After the lookup: the capture and its recognition race the time limit. The work runs on a
// thread of the engine's race work; the outcome reaches `delivery` from whichever side decides
// the race, and no thread waits for it.
void raceCaptureAndOCR(const Target& target, std::int64_t timeoutMs, std::stop_token stop,
                       std::shared_ptr<Delivery> delivery) {
  // The work may outlive the race when the time limit ends it first: it records its ending in
  // an object of its own, read only when the work has won. It counts as capture work until it
  // is let go, run or not.
  auto workOutcome = std::make_shared<CaptureOutcome>();
  auto counted = std::make_shared<CaptureWorkScope>();
  startWithTimeout<std::optional<FocusedWindowContext>>(
      timeoutMs,
      [target, timeoutMs, stop, workOutcome, counted](std::stop_token workStop) {
        // The work stops when the race is decided or, even before the gate hears of it, when
        // the caller cancels.
        std::stop_source either;
        std::stop_callback raceDecided(workStop, [&] { either.request_stop(); });
        std::stop_callback callerCancelled(stop, [&] { either.request_stop(); });
        return runCaptureAndOCR(target, timeoutMs, either.get_token(), workOutcome.get());
      },
      [target, timeoutMs, workOutcome,
       delivery](OCRResultOf<std::optional<FocusedWindowContext>> result) {
        try {
          if (result) {
            (*delivery)({std::move(*result), *workOutcome});
          } else {
            (*delivery)(nothing(failureOutcome(result.error(), target, timeoutMs)));
          }
        } catch (...) {
          // Allocation failure: the delivery's fallback, nothing, answers.
        }
      },
      stop);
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

  auto captured = captureFocusedWindowImage(target, WindowSystemBudget{deadline, stop}, outcome);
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
  CaptureRecognition recognition{.image = image, .deadline = deadline};
  if (const RemoteImageRecognizer& hook = remoteImageRecognizer()) {
    if (auto png = pngData(*image.image)) {
      recognition.remote = hook;
      recognition.png = std::move(*png);
      // What is left of the budget after the capture, but never less than the helper's
      // smallest limit.
      const std::int64_t left =
          overallTimeoutMs < INT64_MIN + captureMs ? INT64_MIN : overallTimeoutMs - captureMs;
      recognition.remoteTimeoutMs =
          std::max(left, OstrelOCRHelperSupport::smallestRecognitionTimeoutMs);
    }
  }
  const bool throughHelper = static_cast<bool>(recognition.remote);
  OCRResultOf<RecognitionReport> report = recognizeCapture(std::move(recognition), stop);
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

void startFocusedWindowContext(std::int64_t timeoutMs, std::stop_token stop,
                               std::move_only_function<void(FocusedWindowResult)> deliver) {
  auto delivery = std::make_shared<Delivery>(std::move(deliver), FocusedWindowResult{});
  if (timeoutMs <= 0) {
    OCRLog::debug(OCRLog::Category::tavik, "focused-window OCR skipped - non-positive timeout=" +
                                               std::to_string(timeoutMs) + "ms");
    (*delivery)(nothing({.ending = CaptureEnding::nonPositiveTimeout}));
    return;
  }
  // The lookup asks the desktop too (a compositor's IPC, a D-Bus service): within the budget,
  // counted from now.
  const WindowSystemBudget lookupBudget{ostrel::bootDeadlineAfter(timeoutMs), stop};
  auto counted = std::make_shared<CaptureWorkScope>();
  try {
    postToMainThread([timeoutMs, stop, lookupBudget, delivery, counted] {
      CaptureOutcome outcome;
      std::optional<Target> target = resolveFrontmostTarget(lookupBudget, &outcome);
      if (!target) {
        (*delivery)(nothing(std::move(outcome)));
        return;
      }
      raceCaptureAndOCR(*target, timeoutMs, stop, delivery);
    });
  } catch (...) {
    // Nowhere to run the lookup: nothing, as for any other failure.
    CaptureOutcome failed;
    failed.setError(caughtError());
    (*delivery)(nothing(std::move(failed)));
  }
}

std::optional<FocusedWindowContext> focusedWindowContext(std::int64_t timeoutMs,
                                                         std::stop_token stop,
                                                         CaptureOutcome* outcome) {
  std::promise<FocusedWindowResult> answer;
  auto result = answer.get_future();
  startFocusedWindowContext(timeoutMs, std::move(stop), [&answer](FocusedWindowResult value) {
    answer.set_value(std::move(value));
  });
  FocusedWindowResult value = result.get();
  if (outcome) *outcome = std::move(value.outcome);
  return std::move(value.context);
}

namespace {

// A future that always receives `project` of the call's context, nothing on every failure.
template <class T, class Project>
std::future<T> projectedContext(std::int64_t timeoutMs, std::stop_token stop, Project project) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  auto settle = [promise](T value) {
    try {
      promise->set_value(std::move(value));
    } catch (...) {
      // Already answered: each promise is set once.
    }
  };
  try {
    startFocusedWindowContext(timeoutMs, std::move(stop),
                              [settle, project](FocusedWindowResult result) {
                                settle(project(std::move(result.context)));
                              });
  } catch (...) {
    // Allocation failure before anything started: nothing, as for any other failure.
    settle(T{});
  }
  return future;
}

}  // namespace

std::future<std::optional<FocusedWindowContext>> recognizeFocusedWindowContext(
    std::int64_t timeoutMs, std::stop_token stop) {
  return projectedContext<std::optional<FocusedWindowContext>>(
      timeoutMs, std::move(stop),
      [](std::optional<FocusedWindowContext> context) { return context; });
}

std::future<std::optional<std::string>> recognizeFocusedWindowText(std::int64_t timeoutMs,
                                                                   std::stop_token stop) {
  return projectedContext<std::optional<std::string>>(
      timeoutMs, std::move(stop),
      [](std::optional<FocusedWindowContext> context) -> std::optional<std::string> {
        if (!context) return std::nullopt;
        return std::move(context->text);
      });
}

}  // namespace FocusedWindowOCRService
