#pragma once

#include <time.h>

#include <chrono>

namespace ostrel {

// CLOCK_BOOTTIME: monotonic and still counting while the machine is suspended.
struct BootClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<BootClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};

// `now + milliseconds`, saturating at the clock's largest instant instead of overflowing.
inline BootClock::time_point bootDeadlineAfter(std::int64_t milliseconds) {
  using namespace std::chrono;
  const auto now = BootClock::now();
  if (milliseconds <= 0) return now;
  const auto headroom =
      duration_cast<std::chrono::milliseconds>(BootClock::time_point::max() - now);
  if (milliseconds >= headroom.count()) return BootClock::time_point::max();
  return now + std::chrono::milliseconds(milliseconds);
}

}  // namespace ostrel
