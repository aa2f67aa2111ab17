#pragma once

#include <QWidget>
#include <memory>

#include "OstrelPermissionsCore/HelperLaunchConfig.h"

class DesktopOnboardingServices;

// The application's life once it holds its channel's lock: opens the onboarding window,
// launches the main application when the user continues, and releases the lock on the way out.
class PermissionsHelperAppDelegate {
 public:
  explicit PermissionsHelperAppDelegate(HelperLaunchConfig config);
  ~PermissionsHelperAppDelegate();
  PermissionsHelperAppDelegate(const PermissionsHelperAppDelegate&) = delete;
  PermissionsHelperAppDelegate& operator=(const PermissionsHelperAppDelegate&) = delete;

  void applicationDidFinishLaunching();
  static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
  void applicationWillTerminate();
  void finishAndLaunchMain();

 private:
  HelperLaunchConfig config_;
  // The window's outside world, built here and outliving the window (declared first, it is
  // destroyed last).
  std::unique_ptr<DesktopOnboardingServices> services_;
  std::unique_ptr<QWidget> window_;
  bool isFinishing_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
