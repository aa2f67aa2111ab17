#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "CaptureOutcome.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"

namespace FocusedWindowOCRService {

// The whole Vireth capture on the calling thread; its ending in `outcome` when given.
std::optional<VirethWindowContextCapture> virethWindowContext(std::int32_t processID,
                                                              const std::string& appName,
                                                              std::int64_t ocrTimeoutMs,
                                                              std::stop_token stop,
                                                              CaptureOutcome* outcome = nullptr);

}  // namespace FocusedWindowOCRService
