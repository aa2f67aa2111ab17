/*
 * Declares the X11 implementation of the window-system interface and the factory that hands it out
 * as that interface. The class has no data members, so nothing is carried from one call to the
 * next.
 */
#pragma once

#include <memory>

#include "CaptureSeamTypes.h"

namespace ostrel::ocr::x11 {

// The window system of an X11 session (or XWayland), through xcb and the EWMH hints.
class X11WindowSystem final : public WindowSystem {
 public:
  std::optional<RunningApplication> frontmostApplication(const WindowSystemBudget& budget) override;
  // True means that a pixel could be read, not merely that the server answered.
  bool preflightScreenCaptureAccess(const WindowSystemBudget& budget) override;
  WindowSystemResult<std::vector<ShareableWindow>> shareableWindows(
      bool excludingDesktopWindows, bool onScreenWindowsOnly,
      const WindowSystemBudget& budget) override;
  // Rereads the position, so the result can differ from the frame in `window`.
  WindowContentInfo contentInfo(const ShareableWindow& window,
                                const WindowSystemBudget& budget) override;
  WindowSystemResult<std::optional<Bitmap>> captureImage(const ShareableWindow& window,
                                                         std::int64_t pixelWidth,
                                                         std::int64_t pixelHeight,
                                                         const WindowSystemBudget& budget) override;
  // Gives a reason only when no display can be opened.
  std::optional<ScreenAccessRefusal> screenAccessRefusal(const WindowSystemBudget& budget) override;
};

std::shared_ptr<WindowSystem> makeX11WindowSystem();

}  // namespace ostrel::ocr::x11
