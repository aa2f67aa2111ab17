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

// The two passes on one region, by `recognizer` (none: no device).
OCRResultOf<Observations> accuratePass(TextRecognizer* recognizer, const RecognitionInput& input,
                                       const RecognitionControl& control);
// Holds visionExecutor().fastLock while the recogniser runs.
OCRResultOf<Observations> fastPass(TextRecognizer* recognizer, const RecognitionInput& input,
                                   const RecognitionControl& control);

// One attempt on one region under the runtime current when it starts. A pass already running gives
// up once the deadline passes or `stop` is requested.
OCRAttempt<Observations> observations(const RecognitionInput& in, std::optional<Deadline> deadline,
                                      std::stop_token stop = {});

}  // namespace FocusedWindowOCRService
