#pragma once

#include "TesseractImagePreparation.h"
#include "ostrel/TaskQueue.h"

namespace ostrel::ocr::tesseract {

// Steps of the preparation that look only at a pixel's surroundings, run strip by strip on
// the calling thread and `helpers` (see forEachStrip); `strips` is how many to cut.

// An 8-bit page scaled by `scale` to round(width * scale) x round(height * scale): bilinear
// when enlarging, the average of the covered area when shrinking. Nothing when out of memory.
PixPtr scaledPage(Pix* grey, double scale, ostrel::TaskQueue* helpers, int strips);

// The page with the ground of every card, panel and row made white around its letters
// (leptonica's morphological background normalisation, `closing` pixels wide at half size),
// so one global threshold suits every part of it. Nothing when out of memory.
PixPtr evenedGround(Pix* grey, int closing, ostrel::TaskQueue* helpers, int strips);

}  // namespace ostrel::ocr::tesseract
