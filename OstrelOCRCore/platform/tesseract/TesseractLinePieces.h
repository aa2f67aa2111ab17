#pragma once

#include <cstddef>
#include <vector>

#include "RecognizerSeamTypes.h"

namespace ostrel::tesseract_backend {

// Pixel box, origin top-left, right and bottom exclusive (Tesseract's convention).
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

PixelBox unite(const PixelBox& a, const PixelBox& b);

// One text line found by layout analysis: its words, left to right.
struct LayoutLine {
  std::vector<PixelBox> words;
  PixelBox box() const;
};

// A run of a line's words read in one go.
struct LinePiece {
  std::size_t line = 0;
  PixelBox box;
  friend bool operator==(const LinePiece&, const LinePiece&) = default;
};

// Layout analysis now and then merges a few characters with stray marks into one "word"
// many lines tall; what it stands for is the rest of its own line. Such a word (over three
// times the page's usual word height, and taller than wide or over six times that height, unlike
// large type) becomes the band of its line between its neighbours; a line made of nothing else
// is dropped.
std::vector<LayoutLine> containOutsizedWords(std::vector<LayoutLine> lines);

// Sparse-text layout ends a line wherever its words spread out a little, even in the middle
// of a row (a monospaced "0.41" can come apart after its dot). Lines of about the same height
// that share a row and stand no further apart than `maxGapInLineHeights` line heights are
// joined into one, so the reader sees each run of text whole. Lines come out in the order of
// their first part.
std::vector<LayoutLine> joinRowNeighbours(std::vector<LayoutLine> lines,
                                          double maxGapInLineHeights);

// Cuts each line where the gap between two words holds part of another line (a row of cards
// laid out as one line) or is wider than two line heights (table columns, whose rulings would
// otherwise be read as characters). Pieces come out line by line, left to right.
std::vector<LinePiece> cutIntoPieces(const std::vector<LayoutLine>& lines);

// The rectangle a piece is read from: padded 4 px sideways and 2 px up and down, clipped to
// the image and always at least 1 px narrower than it (a rectangle as wide as the image makes
// Tesseract read the wrong pixels).
PixelBox readingRectangle(const PixelBox& piece, int imageWidth, int imageHeight);

}  // namespace ostrel::tesseract_backend
