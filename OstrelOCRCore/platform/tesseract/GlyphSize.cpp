#include "GlyphSize.h"

#include <algorithm>

namespace ostrel::ocr::tesseract {

namespace {

// Fewer letter-like components than this say too little about the text's size.
constexpr std::size_t minimumGlyphs = 12;

bool looksLikeAGlyph(const PixelBox& box) {
  const int w = box.width();
  const int h = box.height();
  // Dots, commas and hairlines are too small to measure; a letter is at most about as wide as
  // two of its kind touching.
  return h >= 5 && h <= 400 && w >= 2 && w <= 3 * h && h <= 6 * w;
}

}  // namespace

std::optional<double> typicalGlyphHeight(const std::vector<PixelBox>& components) {
  std::vector<int> heights;
  for (const PixelBox& box : components) {
    if (looksLikeAGlyph(box)) heights.push_back(box.height());
  }
  if (heights.size() < minimumGlyphs) return std::nullopt;
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return static_cast<double>(*middle);
}

}  // namespace ostrel::ocr::tesseract
