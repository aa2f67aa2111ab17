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
// when `outcome` is given, recorded there). The desktop's answers are waited for within
// `budget`.
std::optional<Target> resolveFrontmostTarget(const WindowSystemBudget& budget,
                                             CaptureOutcome* outcome = nullptr);
std::optional<Target> resolveFrontmostTarget(WindowSystem& system, const std::string& ownIdentifier,
                                             const WindowSystemBudget& budget,
                                             CaptureOutcome* outcome = nullptr);

}  // namespace FocusedWindowOCRService
