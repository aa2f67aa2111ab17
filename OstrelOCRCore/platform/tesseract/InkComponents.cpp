/*
 * Splits an 8-bit grey page into ink and ground and boxes the connected marks of ink. findInk
 * counts the page's grey levels, otsuThreshold picks the cut from those counts, and leptonica
 * thresholds at that cut and boxes the components. The cut is returned beside the binary image and
 * the boxes.
 */
#include "InkComponents.h"

#include <leptonica/allheaders.h>

namespace ostrel::ocr::tesseract {

int otsuThreshold(const std::vector<double>& histogram) {
  double total = 0, weighted = 0;
  for (int level = 0; level < static_cast<int>(histogram.size()); ++level) {
    total += histogram[level];
    weighted += level * histogram[level];
  }
  double below = 0, belowWeighted = 0, best = -1;
  int threshold = 128;
  for (int level = 0; level < static_cast<int>(histogram.size()); ++level) {
    below += histogram[level];
    belowWeighted += level * histogram[level];
    const double above = total - below;
    // With one side empty there is no mean to divide for. A page of a single grey level stops here
    // at every level, so the threshold stays 128.
    if (below == 0 || above == 0) continue;
    const double meanBelow = belowWeighted / below;
    const double meanAbove = (weighted - belowWeighted) / above;
    const double spread = below * above * (meanBelow - meanAbove) * (meanBelow - meanAbove);
    if (spread > best) {
      best = spread;
      // The winning level belongs to the dark side, hence the + 1. With pixels only at 50 and 200,
      // levels 50 to 199 tie, the first is kept, and the threshold is 51.
      threshold = level + 1;
    }
  }
  return threshold;
}

std::optional<InkComponents> findInk(Pix* grey) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  std::vector<double> histogram(256, 0);
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = 0; x < width; ++x) histogram[GET_DATA_BYTE(line, x)] += 1;
  }
  InkComponents ink;
  ink.threshold = otsuThreshold(histogram);
  ink.ink.reset(pixThresholdToBinary(grey, ink.threshold));
  if (!ink.ink) return std::nullopt;
  BOXA* boxes = pixConnCompBB(ink.ink.get(), 8);
  if (!boxes) return std::nullopt;
  const int count = boxaGetCount(boxes);
  ink.boxes.reserve(count);
  for (int i = 0; i < count; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) == 0)
      ink.boxes.push_back({x, y, x + w, y + h});
  }
  boxaDestroy(&boxes);
  return ink;
}

}  // namespace ostrel::ocr::tesseract
