/*
 * Groups box indexes into rows by vertical centre, then sorts each row by its left edge. Boxes
 * with a non-finite coordinate are set aside before any sorting, because a NaN breaks the strict
 * ordering std::stable_sort relies on, and are appended at the end. Every index therefore appears
 * exactly once in the result.
 */
#include "ReadingOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace FocusedWindowOCRService {

namespace {

bool isFinite(const NormalizedRect& box) {
  return std::isfinite(box.x) && std::isfinite(box.y) && std::isfinite(box.width) &&
         std::isfinite(box.height);
}

bool containsCentreOf(const NormalizedRect& box, const NormalizedRect& other) {
  const double bottom = std::min(box.minY(), box.maxY());
  const double top = std::max(box.minY(), box.maxY());
  return other.midY() >= bottom && other.midY() <= top;
}

bool shareARow(const NormalizedRect& a, const NormalizedRect& b) {
  return containsCentreOf(a, b) && containsCentreOf(b, a);
}

}  // namespace

std::vector<std::size_t> readingOrder(const std::vector<NormalizedRect>& boxes) {
  std::vector<std::size_t> placed;
  std::vector<std::size_t> unplaced;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    (isFinite(boxes[i]) ? placed : unplaced).push_back(i);

  // Highest centre first (the origin is at the bottom).
  std::stable_sort(placed.begin(), placed.end(),
                   [&](std::size_t a, std::size_t b) { return boxes[a].midY() > boxes[b].midY(); });
  std::vector<std::size_t> order;
  order.reserve(boxes.size());
  for (std::size_t start = 0; start < placed.size();) {
    // Candidates are compared with the row's opener, not with their neighbour, so a slanting run
    // of boxes cannot chain into one row. With heights of 0.1 and centres at 0.50, 0.46 and 0.42,
    // the second box joins the first (0.45 to 0.55), while the third falls below 0.45 and opens a
    // new row.
    const NormalizedRect& opener = boxes[placed[start]];
    std::size_t end = start + 1;
    while (end < placed.size() && shareARow(opener, boxes[placed[end]])) ++end;
    const auto row = placed.begin() + static_cast<std::ptrdiff_t>(start);
    std::stable_sort(
        row, placed.begin() + static_cast<std::ptrdiff_t>(end),
        [&](std::size_t a, std::size_t b) { return boxes[a].minX() < boxes[b].minX(); });
    order.insert(order.end(), row, placed.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  order.insert(order.end(), unplaced.begin(), unplaced.end());
  return order;
}

}  // namespace FocusedWindowOCRService
