#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Deadline.h"
#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

// Recognised text of one image.
struct OCRResult {
  std::string text;  // never empty
  std::vector<std::optional<NormalizedRect>> lineRects;
  std::vector<std::vector<RecognizedWord>> lineWords;  // empty when no line has words
  Recognizer recognizer = Recognizer::accurate;
  std::string mode;  // "normalized_full" or "adaptive_tiles"
  std::int64_t processedRegionCount = 0;
};

// Outcome of recognising one image.
struct OCRScan {
  std::optional<OCRResult> result;
  std::int64_t accurateAttempts = 0;
  std::optional<OCRErrorCode> lastError;

  RecognitionReport report() const;
};

// Plans the regions of `image`, runs one attempt per region and collects the lines. Reports
// no error of its own; failures travel in `lastError`. A stop request makes a running pass
// give up as if its deadline had passed. `languages` ("deu+eng") goes to every pass; empty
// reads the recogniser's default languages.
OCRScan recognizeSynchronously(const Bitmap& image, double pointPixelScale,
                               std::optional<Deadline> deadline, std::stop_token stop = {},
                               const std::string& languages = {});

// The same on a recognition worker. Fails only with cancellationError(), when `stop` was
// already requested on entry; a later request ends the scan's running pass early, as its
// deadline would.
std::future<OCRResultOf<OCRScan>> recognizeText(CapturedWindowImage in,
                                                std::optional<Deadline> deadline,
                                                std::stop_token stop = {});

// Waits until no scan is queued or running on the recognition workers (tests, orderly exits).
void waitForRecognitionWorkers();

}  // namespace FocusedWindowOCRService
