/*
 * Captures one process's window as an image and PNG, then recognises its text under a time limit
 * that covers recognition alone. The capture runs on a capture work thread; recognition then races
 * its limit, and the race's result is combined with the stored capture into one record. Once an
 * image exists, only cancellation discards it: a timeout or a recognition error still returns the
 * picture, without text. Callers get the result through a callback, a blocking call or a future,
 * and all three share the same one-shot delivery.
 */
#include "VirethCapture.h"

#include <memory>

#include "CaptureLogFields.h"
#include "CaptureRecognition.h"
#include "CaptureWork.h"
#include "OCRTextCollector.h"
#include "OCRTimeoutRaceGate.h"
#include "OnceDelivery.h"
#include "OstrelOCRCore/OCRLog.h"
#include "WallClock.h"
#include "WindowImageCapture.h"

namespace FocusedWindowOCRService {

namespace {

void logVireth(bool atDebug, const std::string& message) {
  if (atDebug)
    OCRLog::debug(OCRLog::Category::vireth, message);
  else
    OCRLog::info(OCRLog::Category::vireth, message);
}

using Delivery = OnceDelivery<VirethResult>;

VirethResult nothing(CaptureOutcome outcome) {
  return {std::nullopt, std::move(outcome)};
}

// What the capture handed to recognition, kept for the record once recognition has ended.
struct Captured {
  CapturedWindowImage image;
  // Moved into the final record, so a remote recognizer gets a copy of its own.
  std::vector<std::uint8_t> png;
  std::chrono::system_clock::time_point capturedAt;
  std::chrono::system_clock::time_point start;
  bool throughHelper = false;
  // What the capture recorded of itself; recognition's ending is added to it.
  CaptureOutcome outcome;
};

// Recognition's ending: its lines and the record, or nothing when the caller cancelled.
VirethResult finish(const std::string& appName, std::int64_t ocrTimeoutMs, Captured& captured,
                    OCRResultOf<RecognitionReport> recognition) {
  CaptureOutcome outcome = std::move(captured.outcome);
  std::optional<RecognitionReport> report;
  if (recognition) {
    // The moved-from result still tests as a success further down, but its contents must be read
    // from report from here on.
    report = std::move(*recognition);
  } else if (recognition.error() == errorCode(OCRError::timedOut)) {
    logVireth(false,
              "Vireth Context OCR timed out app=" + appName +
                  " timeout=" + std::to_string(ocrTimeoutMs) +
                  "ms recognizer=none accurateAttempts=unknown errorDomain=timeout errorCode=0");
  } else if (recognition.error().domain == cancellationErrorDomain) {
    outcome.setError(recognition.error());
    outcome.ending = CaptureEnding::cancelled;
    logVireth(true, "Vireth Context capture cancelled app=" + appName);
    // The one branch that returns early: a cancelled call gives up the image it already has.
    return nothing(std::move(outcome));
  } else {
    logVireth(false, "Vireth Context OCR failed app=" + appName +
                         " recognizer=none accurateAttempts=unknown errorDomain=" +
                         recognition.error().domain +
                         " errorCode=" + std::to_string(recognition.error().code));
  }
  // Names the route chosen before the race, so it is set even when recognition timed out or
  // failed.
  outcome.path = captured.throughHelper ? "helper" : "local";
  if (recognition) {
    outcome.errorDomain = report->errorDomain;
    outcome.errorCode = report->errorCode;
    outcome.accurateAttempts = report->accurateAttempts;
  } else {
    outcome.setError(recognition.error());
  }

  const CapturedWindowImage& image = captured.image;
  const std::int64_t elapsedMs = elapsedMilliseconds(captured.start);
  // Points into report, which must therefore stay alive and unmoved until the text and the context
  // have been copied out below.
  const FocusedWindowContext* context = report && report->context ? &*report->context : nullptr;
  const std::string recognizer =
      context && context->recognizer ? std::string(toString(*context->recognizer)) : "none";
  // Has to come before the return statement, which moves the PNG away and would leave pngBytes at
  // the wrong size. After a timeout this is the second line logged for the call, since the image
  // was still captured.
  logVireth(false, "Vireth Context captured app=" + appName +
                       " image=" + std::to_string(image.image->width()) + "x" +
                       std::to_string(image.image->height()) +
                       " pngBytes=" + std::to_string(captured.png.size()) +
                       " ocrChars=" + std::to_string(context ? graphemeCount(context->text) : 0) +
                       " recognizer=" + recognizer + " accurateAttempts=" +
                       attemptsField(report ? report->accurateAttempts : std::nullopt) +
                       " errorDomain=" + domainField(report ? report->errorDomain : std::nullopt) +
                       " errorCode=" + codeField(report ? report->errorCode : std::nullopt) +
                       " elapsedMs=" + std::to_string(elapsedMs));
  std::optional<std::string> ocrText;
  if (context) ocrText = context->text;
  if (context) outcome.context = *context;
  // Looks at the error first, because without a report a timeout would otherwise pass for an image
  // with no text.
  if (!recognition) {
    outcome.ending = recognition.error() == errorCode(OCRError::timedOut) ? CaptureEnding::timedOut
                                                                          : CaptureEnding::failed;
  } else {
    outcome.ending = context ? CaptureEnding::captured : CaptureEnding::noText;
  }
  return {VirethWindowContextCapture(std::move(captured.png), image.image->width(),
                                     image.image->height(), image.pointPixelScale,
                                     captured.capturedAt, std::move(ocrText)),
          std::move(outcome)};
}

// The capture, on the calling thread; then recognition races its time limit on a thread of the
// engine's race work, and the outcome reaches `delivery` from whichever side decides the race.
void captureThenRecognize(std::int32_t processID, const std::string& appName,
                          std::int64_t ocrTimeoutMs, std::stop_token stop,
                          const std::shared_ptr<Delivery>& delivery) {
  // Shared with the race's completion, which may run after this function has returned.
  auto captured = std::make_shared<Captured>();
  captured->start = wallClockNow();
  CaptureOutcome outcome;
  // The capture has no time limit of its own; the desktop's answers still get the window
  // system's ceiling, and the caller's stop request ends the wait.
  auto image = captureFocusedWindowImage(Target{processID, appName},
                                         WindowSystemBudget{.stop = stop}, &outcome);
  if (!image) {
    outcome.setError(image.error());
    outcome.ending = CaptureEnding::failed;
    if (image.error().domain == cancellationErrorDomain) {
      outcome.ending = CaptureEnding::cancelled;
      logVireth(true, "Vireth Context capture cancelled app=" + appName);
    } else {
      logVireth(false, "Vireth Context capture failed app=" + appName +
                           " error=" + errorDescription(image.error()));
    }
    (*delivery)(nothing(std::move(outcome)));
    return;
  }
  std::optional<std::vector<std::uint8_t>> png;
  // The PNG is needed even for local recognition, since the record carries it; an image that
  // cannot be encoded therefore ends the call here.
  if (*image) png = pngData(*(*image)->image);
  if (!png) {
    // Nothing captured: the capture said why. An image PNG could not hold has no other name.
    if (*image) outcome.ending = CaptureEnding::noCapturableWindow;
    logVireth(false, "Vireth Context found no capturable window app=" + appName);
    (*delivery)(nothing(std::move(outcome)));
    return;
  }
  captured->image = **image;
  captured->png = std::move(*png);
  captured->outcome = std::move(outcome);
  // Taken after the PNG was encoded, so it is slightly later than the moment the pixels were read.
  captured->capturedAt = wallClockNow();
  // Starts the clock only now. With ocrTimeoutMs at 5000 and a capture that took 800 ms,
  // recognition still has the full 5000 ms, whereas the focused-window pipeline would leave it
  // 4200.
  const Deadline deadline = ostrel::bootDeadlineAfter(ocrTimeoutMs);
  const RemoteImageRecognizer hook = remoteImageRecognizer();
  // Settled before the race starts, so that finish can name the route without asking the work,
  // which may still be running.
  captured->throughHelper = static_cast<bool>(hook);

  // The work has its own image handle and PNG: a time limit may end the race, and the record be
  // made, while it still runs.
  std::vector<std::uint8_t> remotePNG;
  // A copy, because finish may move captured->png into the record while the recognizer is still
  // using its bytes.
  if (hook) remotePNG = captured->png;
  // The count held by startCaptureWork ends when this function returns. This scope lives in the
  // work's closure instead, so waitForCaptureWork() also waits for recognition that the time limit
  // has abandoned.
  auto counted = std::make_shared<CaptureWorkScope>();
  startWithTimeout<RecognitionReport>(
      ocrTimeoutMs,
      [image = captured->image, remotePNG = std::move(remotePNG), hook, ocrTimeoutMs, deadline,
       counted](std::stop_token workStop) mutable {
        // recognition only refers to the image, which the closure owns and keeps alive for the
        // whole call.
        CaptureRecognition recognition{.image = image, .deadline = deadline};
        if (hook) {
          recognition.remote = hook;
          recognition.png = std::move(remotePNG);
          // The helper gets the whole limit, with no deduction for the capture, in line with the
          // deadline above.
          recognition.remoteTimeoutMs = ocrTimeoutMs;
        }
        return recognizeCapture(std::move(recognition), std::move(workStop));
      },
      [appName, ocrTimeoutMs, captured, delivery](OCRResultOf<RecognitionReport> recognition) {
        try {
          (*delivery)(finish(appName, ocrTimeoutMs, *captured, std::move(recognition)));
        } catch (...) {
          // Allocation failure: the delivery's fallback, nothing, answers.
        }
      },
      stop);
}

}  // namespace

void startVirethWindowContext(std::int32_t processID, std::string appName,
                              std::int64_t ocrTimeoutMs, std::stop_token stop,
                              std::move_only_function<void(VirethResult)> deliver) {
  // The fallback is an empty result whose ending is the default, failed. It is delivered if the
  // last holder lets go without answering, for example when an exception ends the work early.
  auto delivery = std::make_shared<Delivery>(std::move(deliver), VirethResult{});
  // Runs inline on the caller's thread when no thread can be started, so deliver may be called
  // before this function returns.
  startCaptureWork([processID, appName = std::move(appName), ocrTimeoutMs, stop, delivery] {
    captureThenRecognize(processID, appName, ocrTimeoutMs, stop, delivery);
  });
}

std::optional<VirethWindowContextCapture> virethWindowContext(std::int32_t processID,
                                                              const std::string& appName,
                                                              std::int64_t ocrTimeoutMs,
                                                              std::stop_token stop,
                                                              CaptureOutcome* outcome) {
  std::promise<VirethResult> answer;
  auto result = answer.get_future();
  // The callback refers to the local promise, which works because get() below blocks until the
  // delivery has set it. The delivery's fallback keeps that wait from hanging when the work is
  // dropped.
  startVirethWindowContext(processID, appName, ocrTimeoutMs, std::move(stop),
                           [&answer](VirethResult value) { answer.set_value(std::move(value)); });
  VirethResult value = result.get();
  if (outcome) *outcome = std::move(value.outcome);
  return std::move(value.capture);
}

std::future<std::optional<VirethWindowContextCapture>> captureVirethWindowContext(
    std::int32_t processID, std::string appName, std::int64_t ocrTimeoutMs, std::stop_token stop) {
  // Shared, because both the callback and the catch block below hold a way to settle it.
  auto promise = std::make_shared<std::promise<std::optional<VirethWindowContextCapture>>>();
  auto future = promise->get_future();
  auto settle = [promise](std::optional<VirethWindowContextCapture> capture) {
    try {
      promise->set_value(std::move(capture));
    } catch (...) {
      // Already answered: each promise is set once.
    }
  };
  try {
    startVirethWindowContext(processID, std::move(appName), ocrTimeoutMs, std::move(stop),
                             [settle](VirethResult result) { settle(std::move(result.capture)); });
  } catch (...) {
    // If the start fails after the delivery was created, the delivery's destructor has already
    // settled the promise with nothing; this second attempt then throws inside settle and is
    // swallowed there. If it fails earlier, this is the only answer the future gets.
    settle(std::nullopt);
  }
  return future;
}

}  // namespace FocusedWindowOCRService
