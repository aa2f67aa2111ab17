#pragma once

#include <string_view>

// Each command of the reference application returns the process's exit status.

// Prints the calling process's grants as one JSON line on standard output.
int runPermissionStatus(bool withScreenProbe);

// Screen recording on a Wayland desktop goes to its portal, which asks its user; nothing on
// X11 can be prompted for. Explains on standard error what a missing grant needs.
int runRequestPermission(std::string_view rawValue);

// The product's own work; for now it only records how it was started.
int runMainJob(bool fromPermissionsHelper);
