#pragma once

#include "CaptureSeamTypes.h"

namespace ostrel::x11 {

// The window system of an X11 session (or XWayland), through xcb and the EWMH hints.
class X11WindowSystem final : public WindowSystem {
 public:
  std::optional<RunningApplication> frontmostApplication() override;
  bool preflightScreenCaptureAccess() override;
  WindowSystemResult<std::vector<ShareableWindow>> shareableWindows(
      bool excludingDesktopWindows, bool onScreenWindowsOnly) override;
  WindowContentInfo contentInfo(const ShareableWindow& window) override;
  WindowSystemResult<std::optional<Bitmap>> captureImage(const ShareableWindow& window,
                                                         std::int64_t pixelWidth,
                                                         std::int64_t pixelHeight) override;
  std::optional<ScreenAccessRefusal> screenAccessRefusal() override;
};

}  // namespace ostrel::x11
