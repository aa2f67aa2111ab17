#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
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
  std::function<std::future<FocusedWindowOCRService::RecognitionReport>(
      std::vector<std::uint8_t> png, double pointPixelScale, std::int64_t timeoutMs)>
      recognizeEncodedImageReport;
};

RecognitionEngine focusedWindowOCREngine();
