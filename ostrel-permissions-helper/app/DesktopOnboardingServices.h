#pragma once

#include <QObject>
#include <memory>

#include "DesktopSettingsOpener.h"
#include "MainAppPermissionBridge.h"
#include "MainThreadDelivery.h"
#include "OnboardingServices.h"
#include "QtScheduler.h"

// The onboarding window's outside world on this desktop, built on the Qt main thread and owned
// by the application's delegate: the main executable run on worker threads the bridge owns,
// timers on the main thread, the desktop's settings application. Going, it drops the answers
// still under way, stops and joins its threads and cancels its timers. It must outlive every
// window it serves.
class DesktopOnboardingServices {
 public:
  DesktopOnboardingServices();
  ~DesktopOnboardingServices();
  DesktopOnboardingServices(const DesktopOnboardingServices&) = delete;
  DesktopOnboardingServices& operator=(const DesktopOnboardingServices&) = delete;

  OnboardingServices services() { return {bridge_, scheduler_, settings_}; }

 private:
  // Where answers and timers run: the main thread's event loop, while this lives.
  QObject context_;
  std::shared_ptr<MainThreadDelivery> delivery_;
  MainAppPermissionBridge::ProcessBridge bridge_;
  QtScheduler scheduler_;
  DesktopSettingsOpener settings_;
};
