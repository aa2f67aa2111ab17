/*
 * Runs one recognition over a drawn image and turns the result into a runtime's readiness state.
 * Failures travel as a value in WarmupOutcome, whether a step reported them or threw. The order at
 * the end matters: finishWarmup gets the outcome first, and the state is read for the summary line
 * only afterwards, so the log shows what the warm-up led to.
 */
#include "ReadinessBootstrap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "CacheCapacity.h"
#include "CaughtError.h"
#include "Drawing.h"
#include "OstrelOCRCore/OCRLog.h"
#include "TextRequests.h"

namespace FocusedWindowOCRService {

namespace {

struct WarmupOutcome {
  std::int64_t observationCount = 0;
  std::optional<OCRErrorCode> error;
};

// Each failing step returns at once with its own error and a count of 0. Only `error` marks a
// failure: a pass that finds no text still counts as a successful warm-up.
WarmupOutcome warmUp(TextRecognizer* recognizer) {
  const std::optional<Bitmap> image = makePrewarmImage(640, 384);
  if (!image) return {.error = errorCode(OCRError::prewarmImageUnavailable)};
  if (!recognizer) return {.error = errorCode(OCRError::noReliableComputeDevice)};
  auto request = makeTextRecognitionRequest(OCRComputePreference::accelerated, *recognizer);
  if (!request) return {.error = request.error()};
  // The image is drawn at one pixel per point.
  auto observations = recognizer->perform(
      *request, RecognitionInput{BitmapRegion::whole(*image), 1.0}, RecognitionControl{});
  if (!observations) return {.error = observations.error()};
  return {.observationCount = static_cast<std::int64_t>(observations->size())};
}

}  // namespace

// Small sizes are raised, not refused: 10 x 200 is drawn as 64 x 200.
std::optional<Bitmap> makePrewarmImage(int width, int height) {
  const int w = std::max(width, 64);
  const int h = std::max(height, 64);
  return drawTextImage(w, h, "Ostrel clear text", "Helvetica", 36, 32, h / 2);
}

void runReadinessBootstrap(OCRRecognizerRuntime& runtime) {
  const auto start = std::chrono::system_clock::now();
  OCRLog::info(OCRLog::Category::tavik,
               "focused-window OCR state=warming accurateAttempts=0 errorDomain=none errorCode=0");

  WarmupOutcome outcome;
  try {
    outcome = warmUp(runtime.recognizer().get());
  } catch (...) {
    outcome = {.error = caughtError()};
  }
  // Reached after an exception too, since the catch above turns it into an outcome; otherwise the
  // runtime would not learn that its warm-up had ended.
  runtime.finishWarmup(outcome.error);

  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now() - start);
  std::string line = "focused-window OCR state=";
  line += toString(runtime.state());
  line += " observations=" + std::to_string(outcome.observationCount);
  line += " accurateAttempts=1 errorDomain=";
  line += outcome.error ? outcome.error->domain : "none";
  line += " errorCode=" + std::to_string(outcome.error ? outcome.error->code : 0);
  line += " opportunisticCacheGB=" + opportunisticCacheCapacityGB();
  // The system clock may be set back during the warm-up; a negative difference is logged as 0.
  line += " elapsedMs=" + std::to_string(std::max<std::int64_t>(elapsed.count(), 0));
  OCRLog::info(OCRLog::Category::tavik, line);
}

}  // namespace FocusedWindowOCRService
