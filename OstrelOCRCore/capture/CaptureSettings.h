#pragma once

#include <functional>

namespace FocusedWindowOCRService {

// Runs `job` through the main-thread executor and waits for it to finish.
void runOnMainThread(const std::function<void()>& job);

}  // namespace FocusedWindowOCRService
