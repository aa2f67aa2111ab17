#pragma once

#include <functional>

namespace FocusedWindowOCRService {

// Hands `job` to the main-thread executor, or without one to a capture work thread, and
// returns at once. Throws when neither takes the job.
void postToMainThread(std::function<void()> job);

}  // namespace FocusedWindowOCRService
