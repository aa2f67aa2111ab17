#pragma once

#include <cstdint>
#include <functional>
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

// What one focused-window call ends with: the context or nothing, and how it ended.
struct FocusedWindowResult {
  std::optional<FocusedWindowContext> context;
  CaptureOutcome outcome;
};

// The whole focused-window call: checks, lookup (through the main-thread executor), capture and
// recognition under the time limit, one line. Returns at once; `deliver` gets the result
// exactly once, on whichever thread ends the call, and must not throw. No thread waits for
// another on the way.
void startFocusedWindowContext(std::int64_t timeoutMs, std::stop_token stop,
                               std::move_only_function<void(FocusedWindowResult)> deliver);

// The same, waiting on the calling thread; its ending in `outcome` when given.
std::optional<FocusedWindowContext> focusedWindowContext(std::int64_t timeoutMs,
                                                         std::stop_token stop,
                                                         CaptureOutcome* outcome = nullptr);

}  // namespace FocusedWindowOCRService
