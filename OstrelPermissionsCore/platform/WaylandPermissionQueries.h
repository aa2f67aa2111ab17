#pragma once

#include <memory>

#include "PermissionQueries.h"
#include "ostrel/DesktopSession.h"

namespace PermissionsPlatform {

// Whether this session's grants are the Wayland desktop's to give: a Wayland session of a
// desktop the OCR core has an adapter for (the same rule picks its window system).
bool answersThroughWaylandDesktop(const ostrel::DesktopSession& session);

// On a Wayland desktop: screen capture from the path the OCR capture would take (the
// compositor's own copy on wlroots desktops, `compositorCopy`, else the screenshot portal; both
// under the portal's permission store), accessibility from the AT-SPI bus; input devices and
// the sound server as on X11, from `devices`.
std::unique_ptr<PermissionsProbe::PermissionQueries> makeWaylandPermissionQueries(
    std::unique_ptr<PermissionsProbe::PermissionQueries> devices, bool compositorCopy);

}  // namespace PermissionsPlatform
