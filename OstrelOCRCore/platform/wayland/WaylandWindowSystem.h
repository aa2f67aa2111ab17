#pragma once

#include <memory>

#include "CompositorAdapter.h"
#include "WaylandSeamTypes.h"
#include "ostrel/DesktopSession.h"

namespace ostrel::ocr::wayland {

// The window system of a Wayland session: the compositor's adapter says which window is
// frontmost and where it lies. On wlroots compositors (`compositorCopy`) the compositor copies
// the window's part of its output straight into our memory; elsewhere, and where that copy is
// not offered, the desktop portal photographs the layout and the window's frame is cut out of
// it at the density of the screenshot.
class WaylandWindowSystem final : public WindowSystem {
 public:
  explicit WaylandWindowSystem(std::unique_ptr<CompositorAdapter> adapter,
                               bool compositorCopy = false)
      : adapter_(std::move(adapter)), compositorCopy_(compositorCopy) {}

  std::optional<RunningApplication> frontmostApplication(const WindowSystemBudget& budget) override;
  bool preflightScreenCaptureAccess(const WindowSystemBudget& budget) override;
  WindowSystemResult<std::vector<ShareableWindow>> shareableWindows(
      bool excludingDesktopWindows, bool onScreenWindowsOnly,
      const WindowSystemBudget& budget) override;
  WindowContentInfo contentInfo(const ShareableWindow& window,
                                const WindowSystemBudget& budget) override;
  WindowSystemResult<std::optional<Bitmap>> captureImage(const ShareableWindow& window,
                                                         std::int64_t pixelWidth,
                                                         std::int64_t pixelHeight,
                                                         const WindowSystemBudget& budget) override;
  std::optional<ScreenAccessRefusal> screenAccessRefusal(const WindowSystemBudget& budget) override;

 private:
  std::unique_ptr<CompositorAdapter> adapter_;
  bool compositorCopy_;
};

// The compositor adapter follows the session's desktop family.
std::shared_ptr<WindowSystem> makeWaylandWindowSystem(const ostrel::DesktopSession& session);

}  // namespace ostrel::ocr::wayland
