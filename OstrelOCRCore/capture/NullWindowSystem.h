#pragma once

#include "WindowSystem.h"

namespace FocusedWindowOCRService {

// Where no window system answers: no frontmost application, no permission to capture, no
// windows. The pipelines end in their "no frontmost app" and "permission denied" lines.
class NullWindowSystem final : public WindowSystem {
 public:
  std::optional<RunningApplication> frontmostApplication(const WindowSystemBudget&) override {
    return std::nullopt;
  }
  bool preflightScreenCaptureAccess(const WindowSystemBudget&) override { return false; }
  WindowSystemResult<std::vector<ShareableWindow>> shareableWindows(
      bool, bool, const WindowSystemBudget&) override {
    return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  }
  WindowContentInfo contentInfo(const ShareableWindow&, const WindowSystemBudget&) override {
    return {};
  }
  std::optional<ScreenAccessRefusal> screenAccessRefusal(const WindowSystemBudget&) override {
    return ScreenAccessRefusal::noDisplay;
  }
  WindowSystemResult<std::optional<Bitmap>> captureImage(const ShareableWindow&, std::int64_t,
                                                         std::int64_t,
                                                         const WindowSystemBudget&) override {
    return std::unexpected(errorCode(WindowCaptureError::displayUnavailable));
  }
};

}  // namespace FocusedWindowOCRService
