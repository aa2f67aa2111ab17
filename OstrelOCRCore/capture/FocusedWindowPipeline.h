#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "OstrelOCRCore/RecognitionRecords.h"
#include "TextRecognizer.h"
#include "FrontmostTarget.h"

namespace FocusedWindowOCRService {

// Captures the target's window and recognises it (through the remote recognizer when one is
// installed). Fails with the capture's or recognition's error, or cancellationError() once
// `stop` is requested; the caller bounds it with runWithTimeout.
OCRResultOf<std::optional<FocusedWindowContext>> runCaptureAndOCR(const Target& target,
                                                                  std::int64_t overallTimeoutMs,
                                                                  std::stop_token stop);

// The whole focused-window call on the calling thread: checks, lookup, time limit, one line.
std::optional<FocusedWindowContext> focusedWindowContext(std::int64_t timeoutMs,
                                                         std::stop_token stop);

}  // namespace FocusedWindowOCRService
