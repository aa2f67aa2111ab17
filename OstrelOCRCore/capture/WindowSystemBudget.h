#pragma once

#include <cstdint>
#include <stop_token>

#include "Deadline.h"

namespace FocusedWindowOCRService {

// How long a window-system call may wait on the desktop (a portal's answer, a compositor's
// reply): the deadline and stop request of the capture that makes it. The pipelines open a
// scope around their window-system calls; backends read it on the same thread.
struct WindowSystemBudget {
  Deadline deadline;
  std::stop_token stop;
  // Passed, or stop requested.
  bool spent() const;
};

// Calls outside every scope (a program listing windows on its own) still end: after this.
inline constexpr std::int64_t unscopedWindowSystemWaitMs = 5000;

// The budget of the innermost scope on this thread, else unscopedWindowSystemWaitMs from now.
WindowSystemBudget currentWindowSystemBudget();

class WindowSystemBudgetScope {
 public:
  explicit WindowSystemBudgetScope(WindowSystemBudget budget);
  ~WindowSystemBudgetScope();
  WindowSystemBudgetScope(const WindowSystemBudgetScope&) = delete;
  WindowSystemBudgetScope& operator=(const WindowSystemBudgetScope&) = delete;

 private:
  WindowSystemBudget budget_;
  const WindowSystemBudget* outer_;
};

}  // namespace FocusedWindowOCRService
