/*
 * Drives the fakes by hand: a clock that fires timers as it is advanced, and a bridge whose
 * waiting calls are answered oldest first.
 */
#include "OnboardingFakes.h"

#include <gtest/gtest.h>

namespace ostrel::testing {

void FakeScheduler::advance(std::chrono::milliseconds span) {
  const auto end = now_ + span;
  for (;;) {
    auto next = timers_.end();
    // Searches afresh each round, because an action may add or cancel timers. With equal due times
    // the lower id runs first.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) {
        next = it;
      }
    }
    if (next == timers_.end()) break;
    // The clock stands at the due time during the action: advancing 100 ms runs a 40 ms timer, and
    // a 50 ms one it starts then fires at 90.
    now_ = next->second.due;
    auto action = std::move(next->second.action);
    timers_.erase(next);
    action();
  }
  now_ = end;
}

std::optional<std::chrono::milliseconds> FakeScheduler::nextDelay() const {
  if (timers_.size() != 1) return std::nullopt;
  return timers_.begin()->second.due - now_;
}

void FakeBridge::answerStatus(std::optional<ProbeSnapshot> result) {
  ASSERT_FALSE(statusCalls.empty()) << "no status request is waiting";
  auto call = std::move(statusCalls.front());
  // Removed before the callback runs, so a new request made there queues normally.
  statusCalls.pop_front();
  call.done(result);
}

void FakeBridge::finishRequest(std::string reason) {
  ASSERT_FALSE(requestCalls.empty()) << "no grant request is waiting";
  auto call = std::move(requestCalls.front());
  requestCalls.pop_front();
  call.done(std::move(reason));
}

}  // namespace ostrel::testing
