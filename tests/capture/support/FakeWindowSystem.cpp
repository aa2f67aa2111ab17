/*
 * Plays the window system for tests: answers come from public fields, while lookups, listings and
 * captures are counted. The budgets and the requested size are kept under a mutex, so a test can
 * read them through the accessors while another thread calls in.
 */
#include "FakeWindowSystem.h"

#include <algorithm>

namespace ostrel::testing {

std::optional<RunningApplication> FakeWindowSystem::frontmostApplication(
    const WindowSystemBudget& budget) {
  ++frontmostCalls;
  std::lock_guard lock(mutex_);
  frontmostThread = std::this_thread::get_id();
  lookupBudget_ = budget;
  return frontmost;
}

WindowSystemResult<std::vector<ShareableWindow>> FakeWindowSystem::shareableWindows(
    bool, bool onScreenWindowsOnly, const WindowSystemBudget&) {
  ++listCalls;
  // An error, or a request that includes off-screen windows, is passed on as it was set. Otherwise
  // a copy is filtered, so the test's own list stays whole.
  if (!windows || !onScreenWindowsOnly) return windows;
  std::vector<ShareableWindow> onScreen = *windows;
  std::erase_if(onScreen, [](const ShareableWindow& window) { return !window.isOnScreen; });
  return onScreen;
}

bool FakeWindowSystem::processExists(std::int32_t processID) {
  return std::find(goneProcesses.begin(), goneProcesses.end(), processID) == goneProcesses.end();
}

WindowSystemResult<std::optional<Bitmap>> FakeWindowSystem::captureImage(
    const ShareableWindow& window, std::int64_t width, std::int64_t height,
    const WindowSystemBudget& budget) {
  ++captureCalls;
  {
    // The lock ends with this block, before the test's capture function runs. That function may
    // therefore block or call requestedSize(), which would deadlock if the mutex were still held.
    std::lock_guard lock(mutex_);
    requested_ = {width, height};
    captureBudget_ = budget;
  }
  if (capture) return capture(window, width, height);
  return std::optional<Bitmap>(whiteBitmap(static_cast<int>(width), static_cast<int>(height)));
}

WindowSystemBudget FakeWindowSystem::lookupBudget() const {
  std::lock_guard lock(mutex_);
  return lookupBudget_;
}

WindowSystemBudget FakeWindowSystem::captureBudget() const {
  std::lock_guard lock(mutex_);
  return captureBudget_;
}

std::pair<std::int64_t, std::int64_t> FakeWindowSystem::requestedSize() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

ShareableWindow fakeWindow(std::int32_t processID, WindowRect frame, std::int64_t layer) {
  // The counter lasts for the whole process, so windows made one after another get different IDs,
  // even across tests.
  static std::uint64_t nextID = 1;
  ShareableWindow window;
  window.windowID = nextID++;
  window.isOnScreen = true;
  window.owningProcessID = processID;
  window.frame = frame;
  window.windowLayer = layer;
  return window;
}

Bitmap whiteBitmap(int width, int height) {
  Bitmap bitmap = *Bitmap::make(width, height);
  // Filling through row(y) avoids assuming that rows lie back to back in memory.
  for (int y = 0; y < height; ++y) std::fill_n(bitmap.row(y), width, 0xffffffffu);
  return bitmap;
}

}  // namespace ostrel::testing
