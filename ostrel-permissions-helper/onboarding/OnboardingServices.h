#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPermissionsCore/GatePermission.h"
#include "OstrelPermissionsCore/HelperLaunchConfig.h"
#include "OstrelPermissionsCore/ProbeSnapshot.h"

// What the onboarding view model needs from the outside world. Every completion runs on the
// thread that owns the view model (the UI thread), never inside the call that started it.

class OnboardingBridge {
 public:
  using ProbeSnapshot = OstrelPermissionsHelperSupport::ProbeSnapshot;
  virtual ~OnboardingBridge() = default;
  virtual void fetchStatus(const HelperLaunchConfig& config, bool includeScreenProbe,
                           std::function<void(std::optional<ProbeSnapshot>)> done) = 0;
  // `done` receives why the grant did not take, as the main application said it; empty when
  // it said nothing.
  virtual void request(GatePermission permission, const HelperLaunchConfig& config,
                       std::function<void(std::string reason)> done) = 0;
};

// One-shot timers on the UI thread.
class OnboardingScheduler {
 public:
  using TimerId = std::uint64_t;
  virtual ~OnboardingScheduler() = default;
  virtual TimerId after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
  // Cancelling a timer that already fired or was cancelled does nothing.
  virtual void cancel(TimerId timer) = 0;
};

// Hands a privacy settings address to the desktop; the outcome is not reported.
class SettingsOpener {
 public:
  virtual ~SettingsOpener() = default;
  virtual void open(std::string_view address) = 0;
};

// Everything above, as the onboarding window is handed it by whoever built it (the
// application's delegate); they outlive the window.
struct OnboardingServices {
  OnboardingBridge& bridge;
  OnboardingScheduler& scheduler;
  SettingsOpener& settings;
};
