/*
 * Chooses between remote and local recognition for an image already captured, and turns whatever
 * goes wrong on either route into an error value, so callers need no exception handling of their
 * own around it.
 */
#include "CaptureRecognition.h"

#include <utility>

#include "CaughtError.h"
#include "TextScan.h"

namespace FocusedWindowOCRService {

OCRResultOf<RecognitionReport> recognizeCapture(CaptureRecognition recognition,
                                                std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected(cancellationError());
  try {
    if (recognition.remote) {
      // The recognizer answers asynchronously by its contract; this thread has nothing else
      // to do meanwhile.
      return recognition
          .remote(std::move(recognition.png), recognition.image.pointPixelScale,
                  recognition.remoteTimeoutMs)
          .get();
    }
    // A missing image is no error: the report has no context, which callers treat as no text, and
    // counts zero attempts.
    if (!recognition.image.image) return RecognitionReport{.accurateAttempts = 0};
    return recognizeSynchronously(*recognition.image.image, recognition.image.pointPixelScale,
                                  recognition.deadline, std::move(stop))
        .report();
  } catch (...) {
    return std::unexpected(caughtError());
  }
}

}  // namespace FocusedWindowOCRService
