#include "VirethCapture.h"

#include <memory>

#include "CaptureLogFields.h"
#include "CaptureWork.h"
#include "CaughtError.h"
#include "OCRTextCollector.h"
#include "OCRTimeoutRaceGate.h"
#include "OstrelOCRCore/OCRLog.h"
#include "TextScan.h"
#include "WallClock.h"
#include "WindowImageCapture.h"
#include "WindowSystemBudget.h"

namespace FocusedWindowOCRService {

namespace {

using Clock = std::chrono::system_clock;

void logVireth(bool atDebug, const std::string& message) {
  if (atDebug)
    OCRLog::debug(OCRLog::Category::vireth, message);
  else
    OCRLog::info(OCRLog::Category::vireth, message);
}

OCRResultOf<RecognitionReport> recognize(const CapturedWindowImage& image,
                                         const std::vector<std::uint8_t>& png,
                                         std::int64_t ocrTimeoutMs, Deadline deadline,
                                         std::stop_token stop) {
  try {
    if (const RemoteImageRecognizer hook = remoteImageRecognizer()) {
      return hook(png, image.pointPixelScale, ocrTimeoutMs).get();
    }
    OCRResultOf<OCRScan> scan = recognizeText(image, deadline, stop).get();
    if (!scan) return std::unexpected(scan.error());
    return scan->report();
  } catch (...) {
    return std::unexpected(caughtError());
  }
}

}  // namespace

std::optional<VirethWindowContextCapture> virethWindowContext(std::int32_t processID,
                                                              const std::string& appName,
                                                              std::int64_t ocrTimeoutMs,
                                                              std::stop_token stop,
                                                              CaptureOutcome* outcome) {
  CaptureOutcome ignored;
  if (!outcome) outcome = &ignored;
  const auto start = wallClockNow();
  auto captured = [&] {
    // The capture has no time limit of its own; the desktop's answers still get the
    // window system's ceiling, and the caller's stop request ends the wait.
    WindowSystemBudgetScope budget({currentWindowSystemBudget().deadline, stop});
    return captureFocusedWindowImage(Target{processID, appName}, outcome);
  }();
  if (!captured) {
    outcome->setError(captured.error());
    outcome->ending = CaptureEnding::failed;
    if (captured.error().domain == cancellationErrorDomain) {
      outcome->ending = CaptureEnding::cancelled;
      logVireth(true, "Vireth Context capture cancelled app=" + appName);
    } else {
      logVireth(false, "Vireth Context capture failed app=" + appName +
                           " error=" + errorDescription(captured.error()));
    }
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> png;
  if (*captured) png = pngData(*(*captured)->image);
  if (!png) {
    // Nothing captured: the capture said why. An image PNG could not hold has no other name.
    if (*captured) outcome->ending = CaptureEnding::noCapturableWindow;
    logVireth(false, "Vireth Context found no capturable window app=" + appName);
    return std::nullopt;
  }
  const CapturedWindowImage image = **captured;
  const auto capturedAt = wallClockNow();
  const Deadline deadline = ostrel::bootDeadlineAfter(ocrTimeoutMs);

  auto sharedPng = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  auto recognition = runWithTimeout<RecognitionReport>(
      ocrTimeoutMs,
      [image, sharedPng, ocrTimeoutMs, deadline](std::stop_token workStop) {
        CaptureWorkScope counted;
        return recognize(image, *sharedPng, ocrTimeoutMs, deadline, workStop);
      },
      stop);

  std::optional<RecognitionReport> report;
  if (recognition) {
    report = std::move(*recognition);
  } else if (recognition.error() == errorCode(OCRError::timedOut)) {
    logVireth(false,
              "Vireth Context OCR timed out app=" + appName +
                  " timeout=" + std::to_string(ocrTimeoutMs) +
                  "ms recognizer=none accurateAttempts=unknown errorDomain=timeout errorCode=0");
  } else if (recognition.error().domain == cancellationErrorDomain) {
    outcome->setError(recognition.error());
    outcome->ending = CaptureEnding::cancelled;
    logVireth(true, "Vireth Context capture cancelled app=" + appName);
    return std::nullopt;
  } else {
    logVireth(false, "Vireth Context OCR failed app=" + appName +
                         " recognizer=none accurateAttempts=unknown errorDomain=" +
                         recognition.error().domain +
                         " errorCode=" + std::to_string(recognition.error().code));
  }
  outcome->path = remoteImageRecognizer() ? "helper" : "local";
  if (recognition) {
    outcome->errorDomain = report->errorDomain;
    outcome->errorCode = report->errorCode;
    outcome->accurateAttempts = report->accurateAttempts;
  } else {
    outcome->setError(recognition.error());
  }

  const std::int64_t elapsedMs = elapsedMilliseconds(start);
  const FocusedWindowContext* context = report && report->context ? &*report->context : nullptr;
  const std::string recognizer =
      context && context->recognizer ? std::string(toString(*context->recognizer)) : "none";
  logVireth(false, "Vireth Context captured app=" + appName +
                       " image=" + std::to_string(image.image->width()) + "x" +
                       std::to_string(image.image->height()) +
                       " pngBytes=" + std::to_string(sharedPng->size()) +
                       " ocrChars=" + std::to_string(context ? graphemeCount(context->text) : 0) +
                       " recognizer=" + recognizer + " accurateAttempts=" +
                       attemptsField(report ? report->accurateAttempts : std::nullopt) +
                       " errorDomain=" + domainField(report ? report->errorDomain : std::nullopt) +
                       " errorCode=" + codeField(report ? report->errorCode : std::nullopt) +
                       " elapsedMs=" + std::to_string(elapsedMs));
  std::optional<std::string> ocrText;
  if (context) ocrText = context->text;
  if (context) outcome->context = *context;
  if (!recognition) {
    outcome->ending = recognition.error() == errorCode(OCRError::timedOut) ? CaptureEnding::timedOut
                                                                           : CaptureEnding::failed;
  } else {
    outcome->ending = context ? CaptureEnding::captured : CaptureEnding::noText;
  }
  return VirethWindowContextCapture(*sharedPng, image.image->width(), image.image->height(),
                                    image.pointPixelScale, capturedAt, std::move(ocrText));
}

std::future<std::optional<VirethWindowContextCapture>> captureVirethWindowContext(
    std::int32_t processID, std::string appName, std::int64_t ocrTimeoutMs, std::stop_token stop) {
  auto promise = std::make_shared<std::promise<std::optional<VirethWindowContextCapture>>>();
  auto future = promise->get_future();
  startCaptureWork([promise, processID, appName = std::move(appName), ocrTimeoutMs, stop] {
    std::optional<VirethWindowContextCapture> capture;
    try {
      capture = virethWindowContext(processID, appName, ocrTimeoutMs, stop);
    } catch (...) {
    }
    promise->set_value(std::move(capture));
  });
  return future;
}

}  // namespace FocusedWindowOCRService
