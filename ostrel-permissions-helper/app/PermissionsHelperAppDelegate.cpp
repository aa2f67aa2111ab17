/*
 * Builds the onboarding window with the services behind it and handles the end of the run. When
 * the view reports that it is finished, the main application is launched and a quit is queued. The
 * instance lock is released separately, in applicationWillTerminate(), which is meant to be called
 * after the event loop has returned.
 */
#include "PermissionsHelperAppDelegate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "DesktopOnboardingServices.h"
#include "HelperOnboardingMetrics.h"
#include "MainAppLaunch.h"
#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"
#include "PermissionsOnboardingView.h"
#include "ThemeQt.h"

PermissionsHelperAppDelegate::PermissionsHelperAppDelegate(HelperLaunchConfig config)
    : config_(std::move(config)) {}

PermissionsHelperAppDelegate::~PermissionsHelperAppDelegate() = default;

void PermissionsHelperAppDelegate::applicationDidFinishLaunching() {
  // Comes before the view is built, because the buttons ask ThemeQt for their fonts in their
  // constructors.
  ThemeQt::registerFont(config_.appBundlePath);
  QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());

  // The weak pointer is tested before `this` is used, so a late call does nothing once `alive_` is
  // gone.
  auto onFinished = [this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) finishAndLaunchMain();
  };
  // The view is handed the services in its constructor, so they must exist first and outlive it.
  services_ = std::make_unique<DesktopOnboardingServices>();
  auto window =
      std::make_unique<PermissionsOnboardingView>(config_, services_->services(), onFinished);
  // Titled, closable and resizable, but not minimizable.
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  window->setWindowTitle("Welcome to Ostrel");
  window->setMinimumSize(HelperOnboardingMetrics::minimumWidth,
                         HelperOnboardingMetrics::minimumHeight);
  window->resize(HelperOnboardingMetrics::windowWidth, HelperOnboardingMetrics::windowHeight);
  // Centres the window in the area left free by panels: 600 wide in an area of 1000 starts 200
  // from its left edge. Without a screen the position is left alone.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
  window_ = std::move(window);
}

void PermissionsHelperAppDelegate::applicationWillTerminate() {
  PermissionsHelperInstanceLock::release(config_.channel);
}

void PermissionsHelperAppDelegate::finishAndLaunchMain() {
  // Keeps a repeated finish from launching the main application twice.
  if (isFinishing_) return;
  isFinishing_ = true;
  launchMainApplication(config_);
  // Quit from the event loop, after the press that got us here has been handled.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}
