#include "WindowSystemBudget.h"

namespace FocusedWindowOCRService {

bool WindowSystemBudget::spent() const {
  return stop.stop_requested() || ostrel::BootClock::now() >= deadline;
}

}  // namespace FocusedWindowOCRService
