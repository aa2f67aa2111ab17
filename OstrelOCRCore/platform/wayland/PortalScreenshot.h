#pragma once

#include <expected>

#include "WaylandSeamTypes.h"

// The desktop portal's screenshot for the capture: asked without a dialog, within the
// capture's budget, its failures in the window-system seam's terms.
namespace ostrel::ocr::wayland {

// The whole layout, decoded. permissionDenied when the portal refuses or its user cancels;
// displayUnavailable without a bus or a portal; captureFailed for an answer without a
// readable image; the budget's error when it ran out.
std::expected<Bitmap, OCRErrorCode> portalScreenshot(const WindowSystemBudget& budget);

}  // namespace ostrel::ocr::wayland
