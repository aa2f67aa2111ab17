#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "WindowSystem.h"

namespace ostrel::testing {

using FocusedWindowOCRService::Bitmap;
using FocusedWindowOCRService::RunningApplication;
using FocusedWindowOCRService::ShareableWindow;
using FocusedWindowOCRService::WindowContentInfo;
using FocusedWindowOCRService::WindowRect;
using FocusedWindowOCRService::WindowSystemBudget;
template <class T>
using WindowSystemResult = FocusedWindowOCRService::WindowSystemResult<T>;

// A window system of plain values. Set the fields before the code under test runs.
class FakeWindowSystem : public FocusedWindowOCRService::WindowSystem {
 public:
  using Capture = std::function<WindowSystemResult<std::optional<Bitmap>>(
      const ShareableWindow&, std::int64_t, std::int64_t)>;

  std::optional<RunningApplication> frontmost;
  bool permitted = true;
  WindowSystemResult<std::vector<ShareableWindow>> windows = std::vector<ShareableWindow>{};
  WindowContentInfo info;
  // Default: a white bitmap of the requested size.
  Capture capture;
  // Processes that do not exist; every other ID does.
  std::vector<std::int32_t> goneProcesses;

  std::atomic<int> frontmostCalls{0};
  std::atomic<int> listCalls{0};
  std::atomic<int> captureCalls{0};
  std::thread::id frontmostThread;
  std::pair<std::int64_t, std::int64_t> requestedSize() const;
  // The budgets the last lookup and the last capture were handed.
  WindowSystemBudget lookupBudget() const;
  WindowSystemBudget captureBudget() const;

  std::optional<RunningApplication> frontmostApplication(const WindowSystemBudget&) override;
  bool preflightScreenCaptureAccess(const WindowSystemBudget&) override { return permitted; }
  WindowSystemResult<std::vector<ShareableWindow>> shareableWindows(
      bool, bool, const WindowSystemBudget&) override;
  WindowContentInfo contentInfo(const ShareableWindow&, const WindowSystemBudget&) override {
    return info;
  }
  WindowSystemResult<std::optional<Bitmap>> captureImage(const ShareableWindow& window,
                                                         std::int64_t width, std::int64_t height,
                                                         const WindowSystemBudget&) override;
  bool processExists(std::int32_t processID) override;

 private:
  mutable std::mutex mutex_;
  std::pair<std::int64_t, std::int64_t> requested_{0, 0};
  WindowSystemBudget lookupBudget_;
  WindowSystemBudget captureBudget_;
};

// An on-screen layer-0 window of `processID`.
ShareableWindow fakeWindow(std::int32_t processID, WindowRect frame = {0, 0, 640, 400},
                           std::int64_t layer = 0);
// A white bitmap.
Bitmap whiteBitmap(int width, int height);

}  // namespace ostrel::testing
