/*
 * Checks that the app bundle is there, starts the main executable in a session of its own and logs
 * which way it went; a failure ends in a log line and a plain return, so the caller is not told of
 * it.
 */
#include "MainAppLaunch.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "DetachedLaunch.h"
#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "OstrelPermissionsCore/PermissionsHelperLog.h"

void launchMainApplication(const HelperLaunchConfig& config) {
  using Category = PermissionsHelperLog::Category;
  std::error_code error;
  // The error_code overload keeps exists from throwing: a path that cannot be examined counts as
  // missing.
  if (config.appBundlePath.empty() || !std::filesystem::exists(config.appBundlePath, error)) {
    PermissionsHelperLog::error(Category::helper, "app bundle missing; cannot launch Ostrel");
    return;
  }
  const auto launched =
      launchDetached(config.mainExecutablePath,
                     {std::string(OstrelPermissionsHelperSupport::fromPermissionsHelperOption)});
  if (!launched) {
    PermissionsHelperLog::error(Category::helper,
                                "failed to launch main app via NSWorkspace: " + launched.error());
    return;
  }
  PermissionsHelperLog::info(Category::helper, "launched main app bundle=" + config.appBundlePath +
                                                   " pid=" + std::to_string(*launched) +
                                                   "; helper exiting");
}
