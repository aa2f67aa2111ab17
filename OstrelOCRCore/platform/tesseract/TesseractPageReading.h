#pragma once

#include <optional>
#include <vector>

#include "TesseractImagePreparation.h"
#include "TesseractInstancePool.h"
#include "TesseractLinePieces.h"
#include "ostrel/TaskQueue.h"

namespace ostrel::tesseract_backend {

struct ReadWord {
  PixelBox box;  // in prepared-image pixels
  std::string text;
  std::optional<double> confidence;  // 0 to 1
};

struct ReadLine {
  PixelBox box;  // in prepared-image pixels
  std::string text;
  std::vector<ReadWord> words;
};

// Lays the prepared image out on the first instance, then reads the line pieces on all of
// them in parallel, the calling thread and `readers` sharing the work, and joins each line's
// pieces again. Lines come in layout order. Gives up with OCRError::timedOut as soon as
// `control` says stop.
OCRResultOf<std::vector<ReadLine>> readPage(std::vector<TessBaseAPIPtr>& instances,
                                            const PreparedImage& image,
                                            const RecognitionControl& control,
                                            ostrel::TaskQueue& readers);

}  // namespace ostrel::tesseract_backend
