#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "CaughtError.h"
#include "Deadline.h"
#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/RecognitionRecords.h"

namespace FocusedWindowOCRService {

// Outcome of one accurate-or-fast attempt on one bitmap.
template <class T>
struct OCRAttempt {
  std::expected<T, OCRErrorCode> result;
  std::optional<Recognizer> recognizer;
  std::int64_t accurateAttempts = 0;
  // The error to report with this attempt; may be present next to a successful result.
  std::optional<OCRErrorCode> lastError;
};

class TextRecognizer;

// One recogniser with the readiness of its accurate level and the admission of accurate
// passes: at most one runs at a time, and its first failure poisons the level for good.
// The engine runs under one runtime at a time (recognizerRuntime()); installing a recogniser
// starts a new one, so that state never carries from one recogniser to the next.
class OCRRecognizerRuntime {
 public:
  // With no recogniser, every pass fails with OCRError::noReliableComputeDevice.
  explicit OCRRecognizerRuntime(std::shared_ptr<TextRecognizer> recognizer = nullptr);
  OCRRecognizerRuntime(const OCRRecognizerRuntime&) = delete;
  OCRRecognizerRuntime& operator=(const OCRRecognizerRuntime&) = delete;

  const std::shared_ptr<TextRecognizer>& recognizer() const { return recognizer_; }

  // Runs one attempt: the accurate pass when the level is ready (waiting for a running one,
  // bounded by the deadline), then the fast pass unless the accurate one succeeded, the
  // deadline has passed or `stop` is requested. Each pass is a callable returning
  // std::expected<T, OCRErrorCode>. An accurate pass that ends with OCRError::timedOut because
  // it was told to stop says nothing about the level and does not poison it.
  // Blocks the calling thread; never holds the state mutex during a pass.
  template <class Accurate, class Fast>
  auto perform(Accurate&& accurate, Fast&& fast, std::optional<Deadline> deadline,
               std::stop_token stop = {})
      -> OCRAttempt<typename std::invoke_result_t<Accurate&>::value_type>;

  RecognitionState state() const;
  std::optional<OCRErrorCode> poisonError() const;

  // Readiness bootstrap: true for the one caller that starts the warm-up recognition.
  bool beginWarmup();
  // Records the warm-up's outcome (nothing = success). Nobody waits for it, so no broadcast.
  void finishWarmup(std::optional<OCRErrorCode> failure);

  // Callers currently waiting for a running accurate pass (lets tests order events).
  std::int64_t accurateWaiterCount() const;

 private:
  struct Admission {
    bool runAccurate = false;
    std::optional<OCRErrorCode> lastError;
  };
  Admission admit(const std::optional<Deadline>& deadline);
  void finishAccurate(const std::optional<OCRErrorCode>& failure);

  const std::shared_ptr<TextRecognizer> recognizer_;

  struct StateCondition {
    mutable std::mutex mutex;
    std::condition_variable condition;
  };
  mutable StateCondition stateCondition;
  RecognitionState currentState = RecognitionState::warming;
  bool warmupStarted = false;
  bool accurateInFlight = false;
  std::int64_t accurateWaiters = 0;
  std::optional<OCRErrorCode> poisonError_;
};

// The runtime new passes run under: the one installed last, else one made on first use around
// the platform's recogniser. Passes hold on to the runtime that admitted them.
std::shared_ptr<OCRRecognizerRuntime> recognizerRuntime();
// Makes `runtime` the one new passes run under and returns the one it replaces (nothing when
// none was made yet). Passes already admitted finish under their own. Installing nothing puts
// the engine back where it starts: the next use makes a runtime around the platform's
// recogniser.
std::shared_ptr<OCRRecognizerRuntime> installRecognizerRuntime(
    std::shared_ptr<OCRRecognizerRuntime> runtime);

namespace detail {
// Runs one pass; an exception becomes the pass's error so that bookkeeping always follows.
template <class Pass>
auto runPass(Pass& pass) -> std::invoke_result_t<Pass&> {
  try {
    return pass();
  } catch (...) {
    return std::unexpected(caughtError());
  }
}
}  // namespace detail

template <class Accurate, class Fast>
auto OCRRecognizerRuntime::perform(Accurate&& accurate, Fast&& fast,
                                   std::optional<Deadline> deadline, std::stop_token stop)
    -> OCRAttempt<typename std::invoke_result_t<Accurate&>::value_type> {
  using Value = typename std::invoke_result_t<Accurate&>::value_type;
  static_assert(std::is_same_v<std::invoke_result_t<Accurate&>, std::invoke_result_t<Fast&>>,
                "both passes must produce the same result type");

  OCRAttempt<Value> attempt{.result = std::unexpected(errorCode(OCRError::timedOut))};
  Admission admission = admit(deadline);
  attempt.lastError = std::move(admission.lastError);

  if (admission.runAccurate) {
    attempt.accurateAttempts = 1;
    auto result = detail::runPass(accurate);
    if (result) {
      finishAccurate(std::nullopt);
      attempt.result = std::move(result);
      attempt.recognizer = Recognizer::accurate;
      attempt.lastError.reset();
      return attempt;
    }
    const bool toldToStop = result.error() == errorCode(OCRError::timedOut) &&
                            (stop.stop_requested() || deadlineHasPassed(deadline));
    finishAccurate(toldToStop ? std::nullopt : std::optional(result.error()));
    attempt.lastError = result.error();
  }

  if (deadlineHasPassed(deadline) || stop.stop_requested()) {
    if (!attempt.lastError) attempt.lastError = errorCode(OCRError::timedOut);
    return attempt;
  }

  auto result = detail::runPass(fast);
  if (result) {
    attempt.result = std::move(result);
    attempt.recognizer = Recognizer::fast;
  } else {
    attempt.lastError = result.error();
    attempt.result = std::move(result);
  }
  return attempt;
}

}  // namespace FocusedWindowOCRService
