#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "InkMarks.h"
#include "PixelBox.h"

namespace ostrel::ocr::tesseract {

// One line of screen text: the marks it is made of, left to right.
struct ScreenLine {
  PixelBox box;
  std::vector<std::size_t> marks;  // indexes into the page's marks
  int letterHeight = 0;            // the height of the line's typical letter
  double cell = 0;                 // a monospaced line's character cell; 0 in proportional text
};

// What the line finder found on a page.
struct ScreenLayout {
  std::vector<ScreenLine> lines;  // top to bottom, then left to right
  // Solid dark areas with room for light letters in them (a panel the polarity step left
  // dark): rows of marks cannot be found there, so Tesseract's own layout reads them.
  std::vector<PixelBox> undecided;
  // Marks that are part of no line: specks, rulings, frames, lone dots and dashes.
  std::vector<std::size_t> unplaced;
  // Marks taken out of lines for their shape (icons, window buttons, radio rings): they are
  // painted out of the images the lines are read from.
  std::vector<std::size_t> removed;
};

// Whether something other than blank ground separates the two sides of `gap` (a rectangle
// between two parts of a row, as tall as the row): a ruling across it, or a change of panel.
using RowDivider = std::function<bool(const PixelBox& gap)>;

// Finds the text lines of a page of screen text (horizontal, unrotated, on flat grounds) from
// its ink marks. Letters make rows by their vertical overlap, each row with the height of its
// own letters (a heading beside small text is a row of its own); marks of every height join
// the row whose band holds them (`=`, `-`, `_`, `.`, `,`, the dots of `:` and `i`). A row is
// split only where its parts stand a column apart: over about two and a half letter heights
// of blank ground in proportional text, over sixteen character cells in monospaced text, or
// where `divider` says a ruling or a change of panel stands between them. `glyphHeight` is the
// page's typical letter height, used to tell letters from rulings and frames.
ScreenLayout findScreenLines(const std::vector<InkMark>& marks, double glyphHeight,
                             const RowDivider& divider);

}  // namespace ostrel::ocr::tesseract
