#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "Deadline.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

// How a capture pipeline recognises its window, the one way both do. With a remote recognizer
// and the window's PNG: hands the PNG to the recognizer with `remoteTimeoutMs` and takes its
// report. Otherwise: scans the image here, on the calling thread, against `deadline`; `stop`
// ends a running pass early. Fails with cancellationError() when `stop` is requested before
// recognition starts, or with whatever error escapes the recognizer.
struct CaptureRecognition {
  const CapturedWindowImage& image;
  // The remote recognizer and the PNG it gets; an empty recognizer means "recognise here".
  RemoteImageRecognizer remote;
  std::vector<std::uint8_t> png;
  std::int64_t remoteTimeoutMs = 0;
  Deadline deadline;
};
OCRResultOf<RecognitionReport> recognizeCapture(CaptureRecognition recognition,
                                                std::stop_token stop);

}  // namespace FocusedWindowOCRService
