#pragma once

#include <cstdint>
#include <stop_token>

#include "Deadline.h"

namespace FocusedWindowOCRService {

// Calls made outside a capture (a program listing windows on its own) still end: after this.
inline constexpr std::int64_t standaloneWindowSystemWaitMs = 5000;

// How long a window-system call may wait on the desktop (a portal's answer, a compositor's
// reply): the deadline and stop request of the capture that makes it, handed to every call.
// The default ends standaloneWindowSystemWaitMs after it is made, and nothing stops it early.
struct WindowSystemBudget {
  Deadline deadline = ostrel::bootDeadlineAfter(standaloneWindowSystemWaitMs);
  std::stop_token stop;
  // Passed, or stop requested.
  bool spent() const;
};

}  // namespace FocusedWindowOCRService
