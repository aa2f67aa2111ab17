#pragma once

#include <cstddef>
#include <vector>

#include "InkMarks.h"

namespace ostrel::ocr::tesseract {

// Marks on a line of screen text that are not letters, told by their shape before anything is
// read: icons beside a label, window buttons, radio rings, specks. `line` holds indexes into
// `marks`, left to right; `letterHeight` is the line's typical letter height and `glyphHeight`
// the page's.

// The marks of an icon at either end of the line: a group set off from the text by more than a
// word space that is drawn like an icon (a filled shape, or an outline holding other marks) or
// reaches both above the text's tallest letters and below its baseline, as an icon centred on
// a line of text does and a word, a number or a bracket does not.
std::vector<std::size_t> iconsAtEnds(const std::vector<InkMark>& marks,
                                     const std::vector<std::size_t>& line, double letterHeight);

// A line that is no text at all: too small to be a letter (a dot, a speck, a piece of an
// icon), or a single shape larger than the page's letters but smaller than large type and not
// narrow like a brace (a radio ring, a tick in a circle, an icon), or a few small marks spread
// wide apart like window buttons.
bool isLoneNonLetter(const std::vector<InkMark>& marks, const std::vector<std::size_t>& line,
                     double glyphHeight);

}  // namespace ostrel::ocr::tesseract
