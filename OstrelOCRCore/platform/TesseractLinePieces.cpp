/*
 * Splits laid-out text lines into pieces at wide gaps or where another line's box intrudes, then
 * pads a piece into the rectangle to read. Each piece keeps its line's index.
 */
#include "TesseractLinePieces.h"

#include <algorithm>

namespace FocusedWindowOCRService::tesseract_backend {

PixelBox unite(const PixelBox& a, const PixelBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

PixelBox LayoutLine::box() const {
  if (words.empty()) return {};
  PixelBox all = words.front();
  for (const PixelBox& word : words) all = unite(all, word);
  return all;
}

namespace {

// Strict comparisons: boxes that merely share an edge do not overlap.
bool overlaps(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

std::vector<LinePiece> cutIntoPieces(const std::vector<LayoutLine>& lines) {
  std::vector<PixelBox> lineBoxes;
  lineBoxes.reserve(lines.size());
  for (const LayoutLine& line : lines) lineBoxes.push_back(line.box());

  std::vector<LinePiece> pieces;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::vector<PixelBox>& words = lines[index].words;
    if (words.empty()) continue;
    const PixelBox lineBox = lineBoxes[index];
    const int lineHeight = std::max(lineBox.height(), 1);
    PixelBox current = words.front();
    for (std::size_t w = 1; w < words.size(); ++w) {
      // At least one pixel wide even when words touch: with current.right 50 and the next word at
      // 48, the gap spans 50 to 51.
      const PixelBox gap{current.right, lineBox.top, std::max(words[w].left, current.right + 1),
                         lineBox.bottom};
      bool cut = words[w].left - current.right > 2 * lineHeight;
      for (std::size_t other = 0; !cut && other < lines.size(); ++other) {
        cut = other != index && !lines[other].words.empty() && overlaps(gap, lineBoxes[other]);
      }
      if (cut) {
        pieces.push_back({index, current});
        current = words[w];
      } else {
        current = unite(current, words[w]);
      }
    }
    // The last piece is still open when the loop ends; a one-word line gets its only piece here.
    pieces.push_back({index, current});
  }
  return pieces;
}

PixelBox readingRectangle(const PixelBox& piece, int imageWidth, int imageHeight) {
  PixelBox rect{std::max(piece.left - 4, 0), std::max(piece.top - 2, 0),
                std::min(piece.right + 4, imageWidth), std::min(piece.bottom + 2, imageHeight)};
  // Keeps the rectangle narrower than the image: at width 100, a piece from 3 to 97 pads to 0 to
  // 100, then becomes 1 to 100.
  if (rect.width() >= imageWidth && imageWidth > 1) {
    // Give up a column of padding when there is one, else the last column.
    if (piece.left > 0) {
      rect.left = 1;
    } else {
      rect.right = imageWidth - 1;
    }
  }
  return rect;
}

}  // namespace FocusedWindowOCRService::tesseract_backend
