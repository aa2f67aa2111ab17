#include "Strips.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ostrel::ocr::tesseract {

namespace {

struct StripWork {
  std::function<void(int, int)> work;
  int rows = 0;
  int count = 0;
  std::mutex mutex;
  std::condition_variable finished;
  int next = 0;  // guarded by mutex
  int done = 0;  // guarded by mutex

  // Takes and runs strips until none is left.
  void run() {
    for (;;) {
      int strip = 0;
      {
        std::lock_guard lock(mutex);
        if (next == count) return;
        strip = next++;
      }
      const int begin = static_cast<int>(static_cast<long long>(rows) * strip / count);
      const int end = static_cast<int>(static_cast<long long>(rows) * (strip + 1) / count);
      work(begin, end);
      std::lock_guard lock(mutex);
      if (++done == count) finished.notify_all();
    }
  }
};

}  // namespace

void forEachStrip(int rows, int strips, ostrel::TaskQueue* helpers,
                  const std::function<void(int begin, int end)>& work) {
  strips = std::clamp(strips, 1, std::max(rows, 1));
  if (strips == 1 || !helpers) {
    work(0, rows);
    return;
  }
  // Shared with the helpers, which may run after this call has returned.
  auto shared = std::make_shared<StripWork>();
  shared->work = work;
  shared->rows = rows;
  shared->count = strips;
  for (int helper = 1; helper < strips; ++helper) {
    try {
      helpers->submit([shared] { shared->run(); });
    } catch (...) {
      break;  // the calling thread does the rest
    }
  }
  shared->run();
  std::unique_lock lock(shared->mutex);
  shared->finished.wait(lock, [&] { return shared->done == shared->count; });
}

}  // namespace ostrel::ocr::tesseract
