#pragma once

#include <QObject>
#include <QTimer>
#include <map>

#include "OnboardingServices.h"

// One-shot timers on the Qt main thread, owned by a context object.
class QtScheduler final : public OnboardingScheduler {
 public:
  explicit QtScheduler(QObject* context) : context_(context) {}
  ~QtScheduler() override;
  TimerId after(std::chrono::milliseconds delay, std::function<void()> action) override;
  void cancel(TimerId timer) override;

 private:
  QObject* context_;
  TimerId next_ = 1;
  std::map<TimerId, QTimer*> timers_;
};
