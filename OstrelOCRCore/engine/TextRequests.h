#pragma once

#include <optional>
#include <vector>

#include "Deadline.h"
#include "OCRRecognizerRuntime.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

enum class OCRComputePreference {
  accelerated,  // accurate level, one device bound per compute stage
  cpuOnly,      // fast level on the CPU
};

// A configured request. For `accelerated` each stage gets its first GPU, else its first CPU;
// a neural engine is never chosen. No stages, or a stage with neither, is
// OCRError::noReliableComputeDevice; an error listing the stages is passed on.
OCRResultOf<TextRecognitionRequest> makeTextRecognitionRequest(
    OCRComputePreference computePreference, TextRecognizer& recognizer);
// The same against the process-wide recogniser.
OCRResultOf<TextRecognitionRequest> makeTextRecognitionRequest(
    OCRComputePreference computePreference);

using Observations = std::vector<RecognizedTextObservation>;

// The two passes on one bitmap. `pixelsPerPoint` tells the recogniser how large the text is.
OCRResultOf<Observations> accuratePass(const Bitmap& bitmap, double pixelsPerPoint);
// Holds visionExecutor().fastLock while the recogniser runs.
OCRResultOf<Observations> fastPass(const Bitmap& bitmap, double pixelsPerPoint);

// One attempt on one bitmap under the process-wide runtime.
OCRAttempt<Observations> observations(const Bitmap& in, double pixelsPerPoint,
                                      std::optional<Deadline> deadline);

}  // namespace FocusedWindowOCRService
