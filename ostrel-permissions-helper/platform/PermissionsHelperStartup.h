#pragma once

#include <optional>

#include "OstrelPermissionsCore/HelperLaunchConfig.h"

// The helper's start-up before any window exists: log names, the start line, the channel's
// instance lock (a duplicate brings the running helper forward) and the signal dispositions.
namespace PermissionsHelperStartup {

// None: this process holds the lock and goes on to show its window. Otherwise the process's
// exit status (0 for a duplicate, 1 when the lock could not be taken).
std::optional<int> prepare(const HelperLaunchConfig& config);

}  // namespace PermissionsHelperStartup
