#include "WindowSystemBudget.h"

namespace FocusedWindowOCRService {

namespace {
thread_local const WindowSystemBudget* innermost = nullptr;
}  // namespace

bool WindowSystemBudget::spent() const {
  return stop.stop_requested() || ostrel::BootClock::now() >= deadline;
}

WindowSystemBudget currentWindowSystemBudget() {
  if (innermost) return *innermost;
  return {ostrel::bootDeadlineAfter(unscopedWindowSystemWaitMs), {}};
}

WindowSystemBudgetScope::WindowSystemBudgetScope(WindowSystemBudget budget)
    : budget_(std::move(budget)), outer_(innermost) {
  innermost = &budget_;
}

WindowSystemBudgetScope::~WindowSystemBudgetScope() {
  innermost = outer_;
}

}  // namespace FocusedWindowOCRService
