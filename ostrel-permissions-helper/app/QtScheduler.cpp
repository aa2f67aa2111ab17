/*
 * Keeps each pending timer in a map under its id until it fires or is cancelled; an id no longer
 * there is ignored.
 */
#include "QtScheduler.h"

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : timers_) delete timer;
}

OnboardingScheduler::TimerId QtScheduler::after(std::chrono::milliseconds delay,
                                                std::function<void()> action) {
  const TimerId id = next_++;
  auto* timer = new QTimer(context_);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, context_, [this, id, action = std::move(action)] {
    const auto found = timers_.find(id);
    if (found == timers_.end()) return;
    // Removed before the action runs, so the action may schedule or cancel freely. deleteLater()
    // is needed because the timer is still emitting.
    found->second->deleteLater();
    timers_.erase(found);
    action();
  });
  timers_.emplace(id, timer);
  timer->start(static_cast<int>(delay.count()));
  return id;
}

void QtScheduler::cancel(TimerId timer) {
  const auto found = timers_.find(timer);
  if (found == timers_.end()) return;
  found->second->stop();
  found->second->deleteLater();
  timers_.erase(found);
}
