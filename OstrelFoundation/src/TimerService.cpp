#include "ostrel/TimerService.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace ostrel {

TimerService::TimerService(std::string label)
    : label_(std::move(label)), thread_([this](std::stop_token stop) { run(stop); }) {}

TimerService::~TimerService() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

TimerService::Id TimerService::schedule(BootClock::time_point when, Action action) {
  Id id;
  bool earliest;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    auto [position, inserted] = pending_.emplace(Key{when, id}, std::move(action));
    instants_.emplace(id, when);
    earliest = position == pending_.begin();
  }
  // Only a new first entry changes how long the thread should sleep.
  if (earliest) wake_.notify_one();
  return id;
}

TimerService::Id TimerService::scheduleAfter(std::uint64_t nanoseconds, Action action) {
  const auto now = BootClock::now();
  const auto headroom = static_cast<std::uint64_t>(
      std::max<BootClock::rep>(0, (BootClock::time_point::max() - now).count()));
  const auto when = nanoseconds >= headroom
                        ? BootClock::time_point::max()
                        : now + BootClock::duration(static_cast<BootClock::rep>(nanoseconds));
  return schedule(when, std::move(action));
}

bool TimerService::cancel(Id id) {
  Action dropped;
  {
    std::lock_guard lock(mutex_);
    auto instant = instants_.find(id);
    if (instant == instants_.end()) return false;
    auto entry = pending_.find(Key{instant->second, id});
    dropped = std::move(entry->second);
    pending_.erase(entry);
    instants_.erase(instant);
  }
  // `dropped` is destroyed here, outside the lock: what it holds may take locks of its own.
  return true;
}

std::size_t TimerService::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void TimerService::run(std::stop_token stop) {
  std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
  pthread_setname_np(pthread_self(), name.c_str());
  // The boot clock has no condition-variable support of its own: sleep on the steady clock in
  // slices of at most a second and measure on the boot clock, so suspended time counts.
  constexpr auto longestSleep = std::chrono::seconds(1);
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (pending_.empty()) {
      wake_.wait(lock, stop, [this] { return !pending_.empty(); });
      continue;
    }
    const auto first = pending_.begin();
    const auto now = BootClock::now();
    if (first->first.first > now) {
      const auto left = std::min<BootClock::duration>(first->first.first - now, longestSleep);
      const auto firstKey = first->first;
      wake_.wait_for(lock, stop, left,
                     [&] { return !pending_.empty() && pending_.begin()->first < firstKey; });
      continue;
    }
    Action action = std::move(first->second);
    instants_.erase(first->first.second);
    pending_.erase(first);
    lock.unlock();
    try {
      action();
    } catch (...) {
    }
    action = nullptr;  // released before the lock is taken again
    lock.lock();
  }
}

}  // namespace ostrel
