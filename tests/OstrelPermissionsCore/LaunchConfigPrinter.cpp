// Prints what HelperLaunchConfig::parse() reads from this process's arguments: the channel, the
// bundle path and the main executable path, one per line. Copied into test bundles in place of the
// permissions helper.
#include <cstdio>
#include <string>

#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/ProcessArguments.h"

int main() {
  const HelperLaunchConfig config =
      HelperLaunchConfig::parse(PermissionsPlatform::processArguments());
  const std::string text = std::string(ostrel::toString(config.channel)) + "\n" +
                           config.appBundlePath + "\n" + config.mainExecutablePath + "\n";
  std::fputs(text.c_str(), stdout);
  return 0;
}
