/*
 * Answers window questions on Wayland from the compositor adapter's state, fetched again by the
 * calls that need it, and produces the pixels of one window. contentInfo and captureImage look the
 * window up by its ID in that new state and do not rely on the frame the caller holds.
 * captureImage tries the compositor's own copy first where the session allows it, then cuts the
 * window out of a portal screenshot. Both ways size the result by the same rule: requested pixels
 * per unit of frame, applied to the visible part. The caller's budget limits the adapter, the copy
 * and the portal alike.
 */
#include "WaylandWindowSystem.h"

#include <cmath>

#include "CompositorCopy.h"
#include "Drawing.h"
#include "OstrelOCRCore/OCRLog.h"
#include "PortalScreenshot.h"
#include "ScreenCaptureAccess.h"
#include "ScreenshotCrop.h"
#include "ScreenshotPortal.h"

namespace ostrel::ocr::wayland {

namespace {

// Where the desktop does not tell a window's frame, the window covers its output.
WindowRect frameOf(const CompositorState& state, const CompositorWindow& window) {
  if (state.framesKnown) return window.frame;
  // The window's own frame still serves to pick the output here; if no output matches, that frame
  // is returned after all.
  const CompositorOutput* output = outputFor(state, window.frame);
  return output ? output->rect : window.frame;
}

// A frame that matches no output gets 1.0, the neutral scale.
double scaleOf(const CompositorState& state, const WindowRect& frame) {
  const CompositorOutput* output = outputFor(state, frame);
  return output ? output->scale : 1.0;
}

// The copy brought to the size asked for; a window partly off its output keeps its
// proportions, as only its visible part is scaled.
WindowSystemResult<std::optional<Bitmap>> fitted(CopiedArea copied, const WindowRect& frame,
                                                 std::int64_t pixelWidth,
                                                 std::int64_t pixelHeight) {
  // Both sizes are divisors below. The negated comparison turns away NaN as well as zero. An empty
  // optional is a success without a picture, not an error.
  if (!(std::abs(frame.width) > 0) || !(std::abs(frame.height) > 0)) return std::optional<Bitmap>();
  // Example: a frame 800 wide with 600 of it copied, asked for at 1600 pixels, gives 600 * 1600 /
  // 800 = 1200 pixels, the same factor of 2 the whole window would get.
  const double width = std::round(copied.area.width * pixelWidth / std::abs(frame.width));
  const double height = std::round(copied.area.height * pixelHeight / std::abs(frame.height));
  // Checked while still doubles, since casting a value that does not fit into int is undefined.
  // Written as a negation so that NaN fails too.
  if (!(width >= 1 && height >= 1 && width <= Bitmap::maxSide && height <= Bitmap::maxSide))
    return std::optional<Bitmap>();
  // A copy that already has the right size is moved out, which spares it a resampling.
  if (width == copied.image.width() && height == copied.image.height())
    return std::optional<Bitmap>(std::move(copied.image));
  return cropAndScale(copied.image,
                      PixelRect{0, 0, static_cast<double>(copied.image.width()),
                                static_cast<double>(copied.image.height())},
                      static_cast<int>(width), static_cast<int>(height), /*smooth=*/true);
}

}  // namespace

std::optional<RunningApplication> WaylandWindowSystem::frontmostApplication(
    const WindowSystemBudget& budget) {
  auto state = adapter_->state(budget);
  if (!state) return std::nullopt;
  const CompositorWindow* focused = focusedWindow(*state);
  // An application without a process ID is not reported, even when its app ID is known.
  if (!focused || !focused->processID) return std::nullopt;
  return RunningApplication{*focused->processID, focused->appID, focused->appID};
}

// Whatever path screenPath finds counts as access, be it the compositor's copy or another one; the
// flag tells it whether the copy may be considered.
bool WaylandWindowSystem::preflightScreenCaptureAccess(const WindowSystemBudget& budget) {
  return ostrel::desktop::wayland::screenPath(compositorCopy_, {budget.deadline, budget.stop}) !=
         ostrel::desktop::wayland::ScreenPath::none;
}

std::optional<ScreenAccessRefusal> WaylandWindowSystem::screenAccessRefusal(
    const WindowSystemBudget& budget) {
  // The checks run from the most basic need upwards: a compositor that answers, then the session
  // bus, then the portal and its grant. The first one that fails is the reason told.
  if (!adapter_->state(budget)) return ScreenAccessRefusal::compositorNotAnswering;
  auto bus = ostrel::desktop::bus::openSessionBus();
  if (!bus) return ScreenAccessRefusal::portalMissing;
  const ostrel::desktop::bus::Budget busBudget{budget.deadline, budget.stop};
  const auto portalMissing = [&] {
    auto offered = ostrel::desktop::bus::screenshotPortalOffered(bus->get(), busBudget);
    // If the question itself fails, only `unavailable` counts as a missing portal. Other failures,
    // such as running out of budget, prove nothing and give false.
    return offered ? !*offered : offered.error() == ostrel::desktop::bus::Failure::unavailable;
  };
  // Without the compositor's own copy the portal is the only way: a grant would not help
  // while it is missing.
  if (!compositorCopy_ && portalMissing()) return ScreenAccessRefusal::portalMissing;
  auto grant = ostrel::desktop::bus::screenshotGrant(bus->get(), busBudget);
  // Only a clear "not granted" is reported as a refusal; other grant values fall through.
  if (grant && *grant == ostrel::desktop::bus::ScreenshotGrant::notGranted) {
    return ScreenAccessRefusal::screenshotsNotGranted;
  }
  if (!grant && grant.error() == ostrel::desktop::bus::Failure::unavailable) {
    return ScreenAccessRefusal::portalMissing;
  }
  // With the compositor's copy at hand the portal is asked about last, so a missing grant is named
  // before a missing portal.
  if (compositorCopy_ && portalMissing()) return ScreenAccessRefusal::portalMissing;
  // Means that no reason was found, not that a capture will succeed.
  return std::nullopt;
}

WindowSystemResult<std::vector<ShareableWindow>> WaylandWindowSystem::shareableWindows(
    bool /*excludingDesktopWindows: a compositor lists no desktop windows*/,
    bool onScreenWindowsOnly, const WindowSystemBudget& budget) {
  auto state = adapter_->state(budget);
  if (!state) return std::unexpected(state.error());
  std::vector<ShareableWindow> windows;
  for (const auto& window : state->windows) {
    // Windows that are not visible stay in the list unless the caller wants on-screen ones only;
    // their `visible` flag goes along.
    if (onScreenWindowsOnly && !window.visible) continue;
    windows.push_back(
        {window.id, window.visible, window.processID, frameOf(*state, window), window.layer});
  }
  return windows;
}

WindowContentInfo WaylandWindowSystem::contentInfo(const ShareableWindow& window,
                                                   const WindowSystemBudget& budget) {
  auto state = adapter_->state(budget);
  if (!state) return {};
  // The window as it is now; it may have moved or been resized since it was listed.
  const CompositorWindow* current = windowWithID(*state, window.windowID);
  // A window that has gone gives a default-constructed answer, the same as a compositor that does
  // not answer.
  if (!current) return {};
  const WindowRect frame = frameOf(*state, *current);
  return {static_cast<float>(scaleOf(*state, frame)), frame};
}

WindowSystemResult<std::optional<Bitmap>> WaylandWindowSystem::captureImage(
    const ShareableWindow& window, std::int64_t pixelWidth, std::int64_t pixelHeight,
    const WindowSystemBudget& budget) {
  auto state = adapter_->state(budget);
  if (!state) return std::unexpected(state.error());
  const CompositorWindow* current = windowWithID(*state, window.windowID);
  const std::optional<WindowRect> layout = layoutBounds(*state);
  // The layout is required up front, although only the portal way below measures with it.
  if (!current || !layout) return std::unexpected(errorCode(WindowCaptureError::windowUnavailable));
  if (!state->framesKnown) {
    OCRLog::info(OCRLog::Category::tavik,
                 "focused-window OCR reads the whole output - window frame unknown app=" +
                     current->appID.value_or("unknown"));
  }

  const WindowRect frame = frameOf(*state, *current);
  if (compositorCopy_) {
    auto copied = compositorCopy(*state, frame, budget);
    if (copied) return fitted(std::move(*copied), frame, pixelWidth, pixelHeight);
    // Out of time is the end; a compositor that offers no copy leaves the portal.
    if (budget.spent()) return std::unexpected(copied.error());
  }
  auto screenshot = portalScreenshot(budget);
  if (!screenshot) return std::unexpected(screenshot.error());
  // The cut is in screenshot pixels while the frame is in layout units; the layout's bounds tie
  // the two together.
  const auto cut = frameInScreenshot(frame, *layout, screenshot->width(), screenshot->height());
  if (!cut || !(std::abs(frame.width) > 0) || !(std::abs(frame.height) > 0))
    return std::optional<Bitmap>();
  // A window partly off the layout keeps its proportions: only its visible part is scaled.
  const double density = screenshot->width() / std::abs(layout->width);
  // The density takes the screenshot's pixels back to layout units. Example: a 1920 wide layout
  // shot at 3840 has density 2; a frame 800 wide with 1200 screenshot pixels visible, asked for at
  // 1600, gives 1200 * 1600 / (800 * 2) = 1200.
  const double width = std::round(cut->width * pixelWidth / (std::abs(frame.width) * density));
  const double height = std::round(cut->height * pixelHeight / (std::abs(frame.height) * density));
  // The same limits as in `fitted`, again before the casts to int.
  if (!(width >= 1 && height >= 1 && width <= Bitmap::maxSide && height <= Bitmap::maxSide))
    return std::optional<Bitmap>();
  return cropAndScale(*screenshot, *cut, static_cast<int>(width), static_cast<int>(height),
                      /*smooth=*/true);
}

std::shared_ptr<WindowSystem> makeWaylandWindowSystem(const ostrel::DesktopSession& session) {
  std::unique_ptr<CompositorAdapter> adapter;
  // `other` desktops share the adapter of wlroots but not its direct copy, so their captures go
  // through the portal. There is no default case; a new family needs its own adapter here, or the
  // pointer stays null.
  switch (session.family) {
    case ostrel::DesktopFamily::wlroots:
    case ostrel::DesktopFamily::other:
      adapter = makeSwayAdapter(session.swaySocket.value_or(""));
      break;
    case ostrel::DesktopFamily::kde: adapter = makeKWinAdapter(); break;
    case ostrel::DesktopFamily::gnome: adapter = makeAccessibilityAdapter(); break;
  }
  // Only wlroots compositors copy their screen for a client directly.
  return std::make_shared<WaylandWindowSystem>(std::move(adapter),
                                               session.family == ostrel::DesktopFamily::wlroots);
}

}  // namespace ostrel::ocr::wayland
