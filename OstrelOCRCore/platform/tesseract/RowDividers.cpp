#include "RowDividers.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace ostrel::ocr::tesseract {

namespace {

// A ruling covers at least this share of the row's height.
constexpr double rulingCover = 0.85;
// ... and is this many grey levels darker than the gap's ground.
constexpr int groundContrast = 24;
// Columns this close to the marks on either side are left out.
constexpr int edge = 2;

// A column of the gap darker than the gap's own ground over nearly the row's height. Faint
// borders count: they need not be ink at the page's threshold to be read as a bar.
bool rulingIn(Pix* grey, const PixelBox& gap) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  // The pale edges of the letters on either side are no ruling.
  const int left = std::max(gap.left + edge, 0);
  const int right = std::min(gap.right - edge, width);
  const int top = std::max(gap.top, 0);
  const int bottom = std::min(gap.bottom, height);
  if (right <= left || bottom <= top) return false;
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  std::vector<int> histogram(256, 0);
  for (int y = top; y < bottom; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = left; x < right; ++x) ++histogram[GET_DATA_BYTE(line, x)];
  }
  int ground = 255;
  for (int level = 255, seen = 0, half = (right - left) * (bottom - top) / 2; level >= 0; --level) {
    seen += histogram[level];
    if (seen > half) {
      ground = level;
      break;
    }
  }
  const int dark = ground - groundContrast;
  std::vector<int> cover(static_cast<std::size_t>(right - left), 0);
  for (int y = top; y < bottom; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = left; x < right; ++x) {
      if (static_cast<int>(GET_DATA_BYTE(line, x)) < dark) ++cover[x - left];
    }
  }
  const int needed = static_cast<int>(rulingCover * (gap.bottom - gap.top));
  return std::any_of(cover.begin(), cover.end(), [needed](int count) { return count >= needed; });
}

bool holds(const PixelBox& panel, int x, int y) {
  return x >= panel.left && x < panel.right && y >= panel.top && y < panel.bottom;
}

}  // namespace

RowDivider rowDivider(Pix* grey, std::vector<PixelBox> panels) {
  return [grey, panels = std::move(panels)](const PixelBox& gap) {
    const int y = (gap.top + gap.bottom) / 2;
    for (const PixelBox& panel : panels) {
      if (holds(panel, gap.left, y) != holds(panel, gap.right - 1, y)) return true;
    }
    return rulingIn(grey, gap);
  };
}

}  // namespace ostrel::ocr::tesseract
