#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CaptureOutcome.h"
#include "WindowSystem.h"

namespace FocusedWindowOCRService {

// The application whose window is to be captured.
struct Target {
  std::int32_t processID = 0;
  std::string appName;
  friend bool operator==(const Target&, const Target&) = default;
};

// The frontmost application, or nothing (none, or it is this program itself; both logged and,
// when `outcome` is given, recorded there).
std::optional<Target> resolveFrontmostTarget(CaptureOutcome* outcome = nullptr);
std::optional<Target> resolveFrontmostTarget(WindowSystem& system, const std::string& ownIdentifier,
                                             CaptureOutcome* outcome = nullptr);

}  // namespace FocusedWindowOCRService
