/*
 * Runs the helper from its launch configuration to its exit status. Preparation may end the run
 * early; after it the display is checked, and only then is the QApplication built and the event
 * loop entered between the delegate's two calls. An exception that reaches main gives status 1,
 * and the log is drained after either outcome.
 */
#include "OstrelPermissionsHelperMain.h"

#include <QApplication>
#include <cstdlib>

#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"
#include "OstrelPermissionsCore/PermissionsHelperLog.h"
#include "OstrelPermissionsCore/ProcessArguments.h"
#include "PermissionsHelperAppDelegate.h"
#include "PermissionsHelperStartup.h"

namespace OstrelPermissionsHelperMain {

namespace {

// Qt ends the process when it cannot reach a display; say why and exit cleanly instead.
bool displayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Another Qt platform, such as offscreen, needs neither display variable.
  if (platform && *platform && std::string_view(platform) != "xcb" &&
      std::string_view(platform) != "wayland") {
    return true;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int run(int argc, char** argv) {
  const HelperLaunchConfig config =
      HelperLaunchConfig::parse(PermissionsPlatform::processArguments());
  if (const auto exitStatus = PermissionsHelperStartup::prepare(config)) return *exitStatus;

  if (!displayAvailable()) {
    PermissionsHelperLog::error(PermissionsHelperLog::Category::helper,
                                "no display to show the onboarding window on; exiting");
    // No delegate exists yet whose applicationWillTerminate() would release the lock.
    PermissionsHelperInstanceLock::release(config.channel);
    return 1;
  }
  QApplication application(argc, argv);
  // Declared after the application, so it is destroyed first, while Qt is still up.
  PermissionsHelperAppDelegate delegate(config);
  delegate.applicationDidFinishLaunching();
  QApplication::exec();
  delegate.applicationWillTerminate();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (...) {
    status = 1;
  }
  PermissionsHelperLog::logger().drain();
  return status;
}

}  // namespace OstrelPermissionsHelperMain
