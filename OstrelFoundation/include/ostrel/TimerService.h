#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "ostrel/BootClock.h"

namespace ostrel {

// One thread that runs actions at instants of the boot clock, for every time limit of its
// owner: a pending limit costs an entry in a table, not a sleeping thread. Actions run one at
// a time on the service's thread and must be short; one that throws is dropped.
// Destruction drops what has not fired and joins the thread.
class TimerService {
 public:
  using Action = std::move_only_function<void()>;
  using Id = std::uint64_t;

  explicit TimerService(std::string label);
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // Runs `action` once `when` has come (at once when it already has).
  Id schedule(BootClock::time_point when, Action action);
  // Runs `action` after `nanoseconds`, saturating at the clock's last instant.
  Id scheduleAfter(std::uint64_t nanoseconds, Action action);
  // True when the action was still pending and will now never run. False when it has run,
  // is running, or was cancelled before.
  bool cancel(Id id);
  // Actions not yet fired.
  std::size_t pendingCount() const;

 private:
  using Key = std::pair<BootClock::time_point, Id>;
  void run(std::stop_token stop);

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::map<Key, Action> pending_;
  std::unordered_map<Id, BootClock::time_point> instants_;
  Id nextId_ = 1;
  std::jthread thread_;  // last: it starts once everything above exists
};

}  // namespace ostrel
