#pragma once

#include <cstddef>
#include <vector>

#include "OstrelOCRCore/RecognitionRecords.h"

namespace FocusedWindowOCRService {

// Indexes of `boxes` (normalised, origin bottom-left) in reading order: rows from the top down,
// each row left to right. A box joins the row of the box that opened it when each one's
// vertical centre lies within the other's height, so rows follow the lines' own heights
// whatever the size of the region they come from. Boxes that tie keep their given order;
// boxes with a coordinate that is not a finite number come last, in their given order.
std::vector<std::size_t> readingOrder(const std::vector<NormalizedRect>& boxes);

}  // namespace FocusedWindowOCRService
