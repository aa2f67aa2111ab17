#include "LocalWarmUp.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "OstrelOCRCore/FocusedWindowOCRService.h"

std::variant<std::int64_t, Failure> warmUpLocally(std::int64_t timeoutMs) {
  using namespace FocusedWindowOCRService;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  startPrewarming();
  while (recognitionState() == RecognitionState::warming && elapsedMs() < timeoutMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const RecognitionState state = recognitionState();
  if (state == RecognitionState::warming) {
    return Failure{exitTimedOut, "timeout",
                   "the recogniser did not warm up within " + std::to_string(timeoutMs) + " ms"};
  }
  if (state == RecognitionState::poisoned) {
    std::cerr << "ostrel-ocr: the accurate recogniser is poisoned (errorDomain="
              << recognitionErrorDomain().value_or("none")
              << " errorCode=" << recognitionErrorCode().value_or(0)
              << "); reading at the fast level\n";
  }
  return std::max<std::int64_t>(1, timeoutMs - elapsedMs());
}
