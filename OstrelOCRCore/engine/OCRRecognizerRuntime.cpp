/*
 * Decides who may run the accurate pass and moves the level between its states. It leaves warming
 * once, through finishWarmup, for ready or poisoned; finishAccurate can later turn ready into
 * poisoned, and nothing here leads back. A caller granted the pass by admit must call
 * finishAccurate, or the in-flight flag stays set and callers without a deadline wait forever. One
 * mutex guards all the changing state.
 */
#include "OCRRecognizerRuntime.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "OstrelOCRCore/OCRLog.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

OCRRecognizerRuntime::OCRRecognizerRuntime(std::shared_ptr<TextRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}

OCRRecognizerRuntime::Admission OCRRecognizerRuntime::admit(
    const std::optional<Deadline>& deadline) {
  std::unique_lock lock(stateCondition.mutex);
  if (currentState == RecognitionState::accurateReady) {
    bool waited = false;
    while (accurateInFlight) {
      if (deadlineHasPassed(deadline)) break;
      // Counts the caller once, however many times it wakes and waits again.
      if (!waited) {
        ++accurateWaiters;
        waited = true;
      }
      if (!deadline) {
        stateCondition.condition.wait(lock);
      } else {
        // Wake at least once a second so a passed deadline is noticed without a broadcast.
        const auto left = *deadline - ostrel::BootClock::now();
        // With 2.5 s left the waits last at most 1, 1 and 0.5 s; a deadline passed since the check
        // above gives 0, not a negative wait.
        stateCondition.condition.wait_for(
            lock, std::clamp<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0),
                                                       std::chrono::seconds(1)));
      }
      if (currentState != RecognitionState::accurateReady) break;
    }
    if (waited) --accurateWaiters;
  }

  // Read after the wait, so it includes the error of a pass that poisoned the level meanwhile.
  Admission admission{.lastError = poisonError_};
  // Checked afresh because the loop also ends on a passed deadline, with the other pass still
  // running.
  if (currentState == RecognitionState::accurateReady && !accurateInFlight &&
      !deadlineHasPassed(deadline)) {
    accurateInFlight = true;
    admission.runAccurate = true;
  }
  return admission;
}

void OCRRecognizerRuntime::finishAccurate(const std::optional<OCRErrorCode>& failure) {
  {
    std::lock_guard lock(stateCondition.mutex);
    accurateInFlight = false;
    // Keeps the first error: once poisoned, a later failure does not replace it.
    if (failure && currentState == RecognitionState::accurateReady) {
      poisonError_ = failure;
      currentState = RecognitionState::poisoned;
    }
  }
  // Wakes all waiters: after a success one takes the pass and the rest wait again, after a
  // poisoning they all give up on it.
  stateCondition.condition.notify_all();
  if (failure) {
    OCRLog::info(OCRLog::Category::tavik,
                 "focused-window OCR state=poisoned accurateAttempts=1 errorDomain=" +
                     failure->domain + " errorCode=" + std::to_string(failure->code));
  }
}

RecognitionState OCRRecognizerRuntime::state() const {
  std::lock_guard lock(stateCondition.mutex);
  return currentState;
}

std::optional<OCRErrorCode> OCRRecognizerRuntime::poisonError() const {
  std::lock_guard lock(stateCondition.mutex);
  return poisonError_;
}

bool OCRRecognizerRuntime::beginWarmup() {
  std::lock_guard lock(stateCondition.mutex);
  // The flag is never cleared, so a failed warm-up is not started again on this runtime.
  if (warmupStarted) return false;
  warmupStarted = true;
  return true;
}

void OCRRecognizerRuntime::finishWarmup(std::optional<OCRErrorCode> failure) {
  std::lock_guard lock(stateCondition.mutex);
  // Accurate passes need accurateReady, which only the warm-up grants, so the state is still
  // warming here; the check keeps the invariants if it is ever called twice.
  if (currentState != RecognitionState::warming) return;
  if (failure) {
    poisonError_ = std::move(failure);
    currentState = RecognitionState::poisoned;
  } else {
    currentState = RecognitionState::accurateReady;
  }
}

std::int64_t OCRRecognizerRuntime::accurateWaiterCount() const {
  std::lock_guard lock(stateCondition.mutex);
  return accurateWaiters;
}

}  // namespace FocusedWindowOCRService
