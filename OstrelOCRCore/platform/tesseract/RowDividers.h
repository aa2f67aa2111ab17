#pragma once

#include <vector>

#include "PixelBox.h"
#include "ScreenLines.h"

struct Pix;

namespace ostrel::ocr::tesseract {

// What divides a row of the prepared page `grey`: a ruling across the gap (a column darker than
// the gap's ground over nearly the row's whole height, such as a table's grid, a field's border
// or a pane's separator), or a change of panel (one side in a flipped light-on-dark panel, the
// other not). The image must outlive the divider.
RowDivider rowDivider(Pix* grey, std::vector<PixelBox> panels);

}  // namespace ostrel::ocr::tesseract
