#include "RowDividers.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace ostrel::tesseract_backend {

namespace {

// A ruling covers at least this share of the row's height.
constexpr double rulingCover = 0.85;

bool rulingIn(Pix* grey, int threshold, const PixelBox& gap) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  const int left = std::max(gap.left, 0);
  const int right = std::min(gap.right, width);
  const int top = std::max(gap.top, 0);
  const int bottom = std::min(gap.bottom, height);
  if (right <= left || bottom <= top) return false;
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  std::vector<int> ink(static_cast<std::size_t>(right - left), 0);
  for (int y = top; y < bottom; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = left; x < right; ++x) {
      if (static_cast<int>(GET_DATA_BYTE(line, x)) < threshold) ++ink[x - left];
    }
  }
  const int needed = static_cast<int>(rulingCover * (gap.bottom - gap.top));
  return std::any_of(ink.begin(), ink.end(), [needed](int count) { return count >= needed; });
}

bool holds(const PixelBox& panel, int x, int y) {
  return x >= panel.left && x < panel.right && y >= panel.top && y < panel.bottom;
}

}  // namespace

RowDivider rowDivider(Pix* grey, int threshold, std::vector<PixelBox> panels) {
  return [grey, threshold, panels = std::move(panels)](const PixelBox& gap) {
    const int y = (gap.top + gap.bottom) / 2;
    for (const PixelBox& panel : panels) {
      if (holds(panel, gap.left, y) != holds(panel, gap.right - 1, y)) return true;
    }
    return rulingIn(grey, threshold, gap);
  };
}

}  // namespace ostrel::tesseract_backend
