#pragma once

#include <optional>

#include "OstrelOCRCore/Bitmap.h"

namespace FocusedWindowOCRService {

// Warms the accurate level up once per process by recognising the prewarm image, records
// the outcome in the runtime and logs a summary line. Runs on the readiness queue.
void runReadinessBootstrap();

// One line of large black text on white, at least 64 x 64; nothing when it cannot be drawn.
std::optional<Bitmap> makePrewarmImage(int width, int height);

}  // namespace FocusedWindowOCRService
