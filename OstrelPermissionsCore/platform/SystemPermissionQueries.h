#pragma once

#include <memory>

#include "PermissionQueries.h"

namespace PermissionsProbe {

// The queries of the session this runs in: its Wayland desktop's services, else the X server,
// with device nodes and sound-server sockets for the devices.
std::unique_ptr<PermissionQueries> makeSystemPermissionQueries();

}  // namespace PermissionsProbe
