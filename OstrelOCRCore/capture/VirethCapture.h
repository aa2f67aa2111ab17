#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "CaptureOutcome.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"

namespace FocusedWindowOCRService {

// What one Vireth capture ends with: the record or nothing, and how it ended.
struct VirethResult {
  std::optional<VirethWindowContextCapture> capture;
  CaptureOutcome outcome;
};

// The whole Vireth capture: the window on a capture thread, then its recognition under the time
// limit, and the lines. Returns at once; `deliver` gets the result exactly once, on whichever
// thread ends the call, and must not throw. No thread waits for another on the way.
void startVirethWindowContext(std::int32_t processID, std::string appName,
                              std::int64_t ocrTimeoutMs, std::stop_token stop,
                              std::move_only_function<void(VirethResult)> deliver);

// The same, waiting on the calling thread; its ending in `outcome` when given.
std::optional<VirethWindowContextCapture> virethWindowContext(std::int32_t processID,
                                                              const std::string& appName,
                                                              std::int64_t ocrTimeoutMs,
                                                              std::stop_token stop,
                                                              CaptureOutcome* outcome = nullptr);

}  // namespace FocusedWindowOCRService
