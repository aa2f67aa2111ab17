#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/RecognitionRecords.h"

// What the request dispatch asks of the OCR engine. The helper uses the real engine; the
// test build of the helper substitutes one it can hold back.
struct RecognitionEngine {
  std::function<void()> startPrewarming;
  std::function<bool()> isVisionReady;
  std::function<FocusedWindowOCRService::RecognitionState()> recognitionState;
  std::function<std::optional<std::string>()> recognitionErrorDomain;
  std::function<std::optional<std::int64_t>()> recognitionErrorCode;
  // `languages` names the models to read in ("deu+eng"); empty for the default ones.
  std::function<std::future<FocusedWindowOCRService::RecognitionReport>(
      std::vector<std::uint8_t> png, double pointPixelScale, std::int64_t timeoutMs,
      std::string languages)>
      recognizeEncodedImageReport;
  // Why a request's languages cannot be read here, or nothing when they can.
  std::function<std::optional<std::string>(std::string_view languages)> languagesProblem;
};

RecognitionEngine focusedWindowOCREngine();
