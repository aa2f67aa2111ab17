#pragma once

#include <functional>

#include "ostrel/TaskQueue.h"

namespace ostrel::ocr::tesseract {

// Runs `work` on every strip of `rows` rows (begin and end row, about `strips` strips of equal
// height) on the calling thread and on `helpers`, and returns when every strip is done. A
// helper that starts after the last strip was taken finds nothing to do, so a busy queue
// delays nothing; with no helpers the calling thread does it all. `work` must not throw.
void forEachStrip(int rows, int strips, ostrel::TaskQueue* helpers,
                  const std::function<void(int begin, int end)>& work);

}  // namespace ostrel::ocr::tesseract
