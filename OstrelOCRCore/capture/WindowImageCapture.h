#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "CaptureOutcome.h"
#include "FrontmostTarget.h"
#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "WindowSystem.h"

namespace FocusedWindowOCRService {

// A still of the target's best window at its display's pixel density. Nothing when there is
// nothing to capture (no permission, no qualifying window, an empty image), and then, when
// `outcome` is given, why; the window system's error when a request fails. The desktop's
// answers are waited for within `budget`.
WindowSystemResult<std::optional<CapturedWindowImage>> captureFocusedWindowImage(
    const Target& target, const WindowSystemBudget& budget, CaptureOutcome* outcome = nullptr);
WindowSystemResult<std::optional<CapturedWindowImage>> captureFocusedWindowImage(
    const Target& target, WindowSystem& system, const WindowSystemBudget& budget,
    CaptureOutcome* outcome = nullptr);

// Why `processID` has no window to capture: no such process, no window at all, only
// minimised windows, only windows off screen, or none that gives an image.
CaptureEnding whyNoWindow(WindowSystem& system, std::int32_t processID,
                          const WindowSystemBudget& budget);

// Pixels for `points` at `scale`: rounded half away from zero, at least 1. A length that is
// not finite or too large for a bitmap gives nothing.
std::optional<std::int64_t> pixelLength(double points, double scale);

// PNG bytes of the bitmap, or nothing when encoding fails.
std::optional<std::vector<std::uint8_t>> pngData(const Bitmap& bitmap);

}  // namespace FocusedWindowOCRService
