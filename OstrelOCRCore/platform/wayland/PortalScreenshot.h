#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "SessionBus.h"
#include "WaylandSeamTypes.h"

// The desktop portal's screenshot (org.freedesktop.portal.Screenshot), asked without any
// dialog. The portal checks its permission store before it takes a non-interactive shot and
// asks the user when the store does not already grant it, so the grant is read first.
namespace ostrel::wayland {

// The portal offers screenshots and its permission store lets unsandboxed programs take them
// without asking. Any failure to find out is a no.
bool portalScreenshotGranted(sd_bus* bus, const WindowSystemBudget& budget);

// The whole layout, decoded; the portal's file is removed once read. permissionDenied when
// the portal refuses or its user cancels; displayUnavailable without a portal; captureFailed
// for an answer without a readable image.
std::expected<Bitmap, OCRErrorCode> portalScreenshot(sd_bus* bus, const WindowSystemBudget& budget);

// The local path of a "file://" URI, with %XX escapes decoded; nothing for other URIs.
std::optional<std::string> localPathOfFileURI(std::string_view uri);

}  // namespace ostrel::wayland
