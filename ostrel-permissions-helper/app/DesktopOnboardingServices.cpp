#include "DesktopOnboardingServices.h"

DesktopOnboardingServices::DesktopOnboardingServices()
    : delivery_(MainThreadDelivery::create(&context_)),
      bridge_(delivery_->deliverer()),
      scheduler_(&context_) {}

DesktopOnboardingServices::~DesktopOnboardingServices() {
  // Answers of calls still under way are dropped from here on; the members then join the
  // bridge's workers and the settings reapers, and cancel the timers.
  delivery_->close();
}
