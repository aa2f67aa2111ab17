#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/OCRError.h"
#include "WindowSystemBudget.h"

// The seam between window capture and the desktop's window system. The selection rules and
// the pipelines above it are plain C++; a backend per session type (X11, Wayland) sits below,
// chosen at run time. Calls that wait on the desktop end with the budget the caller hands them.
namespace FocusedWindowOCRService {

// A rectangle in points. A side stored negative counts by its magnitude.
struct WindowRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// The application that receives key events.
struct RunningApplication {
  std::int32_t processID = 0;
  // Identifies the application across runs (on X11 the class part of WM_CLASS).
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> localizedName;
};

// One window as the window system lists it.
struct ShareableWindow {
  std::uint64_t windowID = 0;  // the backend's handle
  bool isOnScreen = false;
  std::optional<std::int32_t> owningProcessID;  // nothing when no owning application is known
  WindowRect frame;
  std::int64_t windowLayer = 0;  // 0 for normal windows; above positive, below negative
  bool isMinimized = false;      // iconified by the user (then not on screen either)
};

// What capturing one window alone would cover.
struct WindowContentInfo {
  float pointPixelScale = 1;
  std::optional<WindowRect> contentRect;  // nothing when the backend cannot tell
};

// Failures of the window system, reduced to domain and code at this seam.
enum class WindowCaptureError : std::int64_t {
  displayUnavailable = 0,
  windowUnavailable = 1,
  captureFailed = 2,
  unsupportedPixelFormat = 3,
  // The desktop refused to hand out the pixels (a portal's "no", or its question to the user).
  permissionDenied = 4,
};
inline constexpr std::string_view windowCaptureErrorDomain =
    "FocusedWindowOCRService.WindowCaptureError";
inline OCRErrorCode errorCode(WindowCaptureError error) {
  return {std::string(windowCaptureErrorDomain), static_cast<std::int64_t>(error)};
}

template <class T>
using WindowSystemResult = std::expected<T, OCRErrorCode>;

// Why this process may not read the screen, as far as the window system can tell.
enum class ScreenAccessRefusal {
  noDisplay,               // no X server or Wayland display to talk to
  compositorNotAnswering,  // the compositor, or the service that speaks for it, is silent
  portalMissing,           // no desktop portal offers screenshots on the session bus
  screenshotsNotGranted,   // the portal's permission store holds no yes for screenshots
};
std::string_view toString(ScreenAccessRefusal refusal);

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::optional<RunningApplication> frontmostApplication(
      const WindowSystemBudget& budget) = 0;
  // Whether this process may read other windows' pixels, without asking anyone.
  virtual bool preflightScreenCaptureAccess(const WindowSystemBudget& budget) = 0;
  // Top-most first.
  virtual WindowSystemResult<std::vector<ShareableWindow>> shareableWindows(
      bool excludingDesktopWindows, bool onScreenWindowsOnly, const WindowSystemBudget& budget) = 0;
  virtual WindowContentInfo contentInfo(const ShareableWindow& window,
                                        const WindowSystemBudget& budget) = 0;
  // The window alone, without the cursor, scaled to fit pixelWidth x pixelHeight. Nothing
  // when the window system delivered no image.
  virtual WindowSystemResult<std::optional<Bitmap>> captureImage(
      const ShareableWindow& window, std::int64_t pixelWidth, std::int64_t pixelHeight,
      const WindowSystemBudget& budget) = 0;
  // Whether a process with this ID runs, to tell a wrong ID from a windowless process. The
  // default asks the kernel; a backend for processes elsewhere answers for itself.
  virtual bool processExists(std::int32_t processID);
  // Why reading the screen was refused, asked only once it has been (it may ask the desktop
  // again, within `budget`). Nothing when the backend cannot tell.
  virtual std::optional<ScreenAccessRefusal> screenAccessRefusal(const WindowSystemBudget&) {
    return std::nullopt;
  }
};

// The process-wide window system: made on first use by the factory the program's start-up
// installed (the null backend without one), unless replaced.
std::shared_ptr<WindowSystem> windowSystem();
void setWindowSystem(std::shared_ptr<WindowSystem> system);
using WindowSystemFactory = std::function<std::shared_ptr<WindowSystem>()>;
void setWindowSystemFactory(WindowSystemFactory factory);

// Human-readable text for an error that reached the capture.
std::string errorDescription(const OCRErrorCode& error);

}  // namespace FocusedWindowOCRService
