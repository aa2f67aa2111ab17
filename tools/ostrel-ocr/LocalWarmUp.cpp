/*
 * Prepares the recogniser inside this process for --local. `startLocalRecognizer` settles the
 * languages and starts the warm-up without waiting for it; `awaitLocalWarmUp` later polls the
 * shared recognition state until it leaves `warming` or the allowance is spent. The first must run
 * before the second, and before anything else touches the recogniser.
 */
#include "LocalWarmUp.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/LinuxPlatform.h"
#include "RecognitionFailure.h"
#include "RecognitionLanguages.h"
#include "TextRecognizer.h"

using namespace FocusedWindowOCRService;

std::optional<Failure> startLocalRecognizer(const Options& options,
                                            const Environment& environment) {
  std::string languages = options.languages.value_or("");
  // An empty --lang counts as not given and falls through to the environment variable; with both
  // empty nothing is installed and the default recogniser is warmed.
  if (languages.empty()) languages = environment("OSTREL_OCR_LANGUAGES").value_or("");
  if (!languages.empty()) {
    // Before anything else uses the recogniser: the one for these languages is the one warmed.
    if (!parseLanguages(languages)) {
      // Only the first 80 bytes are quoted, so a malformed value of any length keeps the message
      // short.
      return languagesUnavailable(languages.substr(0, 80),
                                  "not Tesseract model names joined by +, such as deu+eng");
    }
    ostrel::ocr::installLinuxTextRecognizer(languages);
    if (auto problem = recognitionLanguagesProblem(languages)) {
      return languagesUnavailable(languages, *problem);
    }
  }
  startPrewarming();
  return std::nullopt;
}

// An allowance of 0 does not wait at all: it fails at once if the recogniser is still warming.
std::optional<Failure> awaitLocalWarmUp(std::int64_t allowanceMs) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto elapsedMs = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  bool told = false;
  while (recognitionState() == RecognitionState::warming && elapsedMs() < allowanceMs) {
    if (!told && elapsedMs() >= 1000) {
      std::cerr << "ostrel-ocr: the recogniser is still warming up (allowed "
                << allowanceMs / 1000.0 << " s, --warm-up-ms)\n";
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read once more after the loop, so a warm-up that finishes just as the allowance ends still
  // counts as success.
  const RecognitionState state = recognitionState();
  if (state == RecognitionState::warming) {
    return Failure{exitTimedOut, "warm_up_timeout",
                   "the recogniser did not warm up within its allowance of " +
                       std::to_string(allowanceMs) + " ms (--warm-up-ms)"};
  }
  // Only a warning: the caller gets no failure and goes on with the fast level.
  if (state == RecognitionState::poisoned) {
    std::cerr << "ostrel-ocr: the accurate recogniser is poisoned (errorDomain="
              << recognitionErrorDomain().value_or("none")
              << " errorCode=" << recognitionErrorCode().value_or(0)
              << "); reading at the fast level\n";
  }
  return std::nullopt;
}
