#pragma once

#include "OstrelPermissionsCore/HelperLaunchConfig.h"

// Starts the main application from the finished onboarding: its executable, detached, with
// "--from-permissions-helper", and logs the outcome. The caller quits afterwards either way.
void launchMainApplication(const HelperLaunchConfig& config);
