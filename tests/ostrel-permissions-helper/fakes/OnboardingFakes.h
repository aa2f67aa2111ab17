#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OnboardingServices.h"

namespace ostrel::testing {

// Time that moves only when a test says so.
class FakeScheduler final : public OnboardingScheduler {
 public:
  TimerId after(std::chrono::milliseconds delay, std::function<void()> action) override {
    const TimerId id = next_++;
    timers_.emplace(id, Timer{now_ + delay, std::move(action)});
    return id;
  }
  void cancel(TimerId timer) override { timers_.erase(timer); }

  // Runs every timer due within `span`, in time order, and moves the clock on.
  void advance(std::chrono::milliseconds span);
  std::size_t pending() const { return timers_.size(); }
  // The delay of the only pending timer, measured from now.
  std::optional<std::chrono::milliseconds> nextDelay() const;
  std::chrono::milliseconds now() const { return now_; }

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::function<void()> action;
  };
  std::chrono::milliseconds now_{0};
  TimerId next_ = 1;
  std::map<TimerId, Timer> timers_;
};

// Records every bridge call and answers only when the test says so, in call order.
class FakeBridge final : public OnboardingBridge {
 public:
  struct StatusCall {
    bool includeScreenProbe;
    std::function<void(std::optional<ProbeSnapshot>)> done;
  };
  struct RequestCall {
    GatePermission permission;
    std::function<void(std::string reason)> done;
  };

  void fetchStatus(const HelperLaunchConfig&, bool includeScreenProbe,
                   std::function<void(std::optional<ProbeSnapshot>)> done) override {
    statusCalls.push_back({includeScreenProbe, std::move(done)});
    ++statusCallCount;
    probeFlags.push_back(includeScreenProbe);
  }
  void request(GatePermission permission, const HelperLaunchConfig&,
               std::function<void(std::string reason)> done) override {
    requestCalls.push_back({permission, std::move(done)});
    requested.push_back(permission);
  }

  // Answers the oldest waiting status call.
  void answerStatus(std::optional<ProbeSnapshot> result);
  // Ends the oldest waiting grant request; `reason` is what the main application said.
  void finishRequest(std::string reason = {});

  std::deque<StatusCall> statusCalls;
  std::deque<RequestCall> requestCalls;
  int statusCallCount = 0;
  std::vector<bool> probeFlags;
  std::vector<GatePermission> requested;
};

class RecordingSettingsOpener final : public SettingsOpener {
 public:
  void open(std::string_view address) override { opened.emplace_back(address); }
  std::vector<std::string> opened;
};

}  // namespace ostrel::testing
