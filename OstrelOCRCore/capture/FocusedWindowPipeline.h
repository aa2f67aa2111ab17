#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>

#include "CaptureOutcome.h"
#include "FrontmostTarget.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

// Captures the target's window and recognises it (through the remote recognizer when one is
// installed). Fails with the capture's or recognition's error, or cancellationError() once
// `stop` is requested; the caller bounds it with runWithTimeout. `outcome`, when given, gets
// the ending of a call that returns.
OCRResultOf<std::optional<FocusedWindowContext>> runCaptureAndOCR(
    const Target& target, std::int64_t overallTimeoutMs, std::stop_token stop,
    CaptureOutcome* outcome = nullptr);

// The whole focused-window call on the calling thread: checks, lookup, time limit, one line;
// and its ending in `outcome` when given.
std::optional<FocusedWindowContext> focusedWindowContext(std::int64_t timeoutMs,
                                                         std::stop_token stop,
                                                         CaptureOutcome* outcome = nullptr);

}  // namespace FocusedWindowOCRService
