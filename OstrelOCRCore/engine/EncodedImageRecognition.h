#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

#include "Deadline.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

// Decodes the bytes and recognises them against `deadline`, without a time limit of its own.
// Bytes that do not decode give the empty report. Fails only with cancellationError(), when
// `stop` is requested before the scan is queued.
OCRResultOf<RecognitionReport> recognizeEncodedImageReportUnbounded(
    std::span<const std::uint8_t> bytes, double pointPixelScale, std::optional<Deadline> deadline,
    std::stop_token stop = {});

}  // namespace FocusedWindowOCRService
