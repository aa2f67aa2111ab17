#pragma once

#include <optional>

#include "OCRRecognizerRuntime.h"
#include "OstrelOCRCore/Bitmap.h"

namespace FocusedWindowOCRService {

// Warms the accurate level of `runtime` up by recognising the prewarm image, records the
// outcome in it and logs a summary line. Runs on the readiness queue, once per runtime: the
// caller has won runtime.beginWarmup().
void runReadinessBootstrap(OCRRecognizerRuntime& runtime);

// One line of large black text on white, at least 64 x 64; nothing when it cannot be drawn.
std::optional<Bitmap> makePrewarmImage(int width, int height);

}  // namespace FocusedWindowOCRService
