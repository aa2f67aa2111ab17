#pragma once

#include <chrono>
#include <functional>

namespace FocusedWindowOCRService {

// The wall clock the capture pipelines read for their durations and time stamps. Tests put a
// clock of their own in its place, so durations do not depend on how busy the machine is.
std::chrono::system_clock::time_point wallClockNow();
// An empty function brings back the system clock.
void setWallClock(std::function<std::chrono::system_clock::time_point()> clock);

}  // namespace FocusedWindowOCRService
