#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PixelBox.h"
#include "TesseractImagePreparation.h"
#include "TesseractInstancePool.h"
#include "ostrel/TaskQueue.h"

namespace ostrel::ocr::tesseract {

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

// Finds the text lines of the prepared image from its ink marks, then reads each line from an
// image of its own on all instances in parallel, the calling thread and `readers` sharing the
// work. Areas the line finder cannot tell are laid out and read by Tesseract itself. Lines come
// top to bottom, then left to right. Gives up with OCRError::timedOut as soon as `control`
// says stop.
OCRResultOf<std::vector<ReadLine>> readPage(std::vector<TessBaseAPIPtr>& instances,
                                            const PreparedImage& image,
                                            const RecognitionControl& control,
                                            ostrel::TaskQueue& readers);

// Areas left to Tesseract's own layout since the process started (benchmarks count them).
std::uint64_t areasLeftToTesseractLayout();

}  // namespace ostrel::ocr::tesseract
