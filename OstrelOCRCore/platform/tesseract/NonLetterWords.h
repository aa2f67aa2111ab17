#pragma once

#include <vector>

#include "TesseractPageReading.h"

namespace ostrel::ocr::tesseract {

// Words that marks which are not letters read as, dropped after reading by what they read as,
// their shape and the reader's confidence:
// - a line that reads as nothing but one or two signs an icon or a window button reads as
//   (`o`, `x`, `X`, `©`, `|` ...), with no letter or digit among them but those;
// - a line of one or two short words the reader could hardly read at all;
// - a vertical bar at either end of a line (a field's border), or any word at an end that is
//   made only of bars and brackets and stands taller than the line's words (a frame's side).
// Real one-letter words (`a`, `I`, `5`) stay. Lines left without words are dropped.
void dropNonLetterWords(std::vector<ReadLine>& lines);

}  // namespace ostrel::ocr::tesseract
