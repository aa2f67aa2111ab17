#include "NonLetterShapes.h"

#include <algorithm>

namespace ostrel::tesseract_backend {

namespace {

// Groups at a line's ends are set off by more than this many letter heights.
constexpr double iconGapInLetters = 1.0;
constexpr std::size_t mostIconMarks = 6;

int percentile(std::vector<int> values, double share) {
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * (values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

PixelBox extent(const std::vector<InkMark>& marks, const std::vector<std::size_t>& line,
                std::size_t from, std::size_t to) {
  PixelBox box = marks[line[from]].box;
  for (std::size_t i = from; i < to; ++i) box = unite(box, marks[line[i]].box);
  return box;
}

bool inside(const PixelBox& inner, const PixelBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Letters never hold one another; the parts of an outlined icon do (the keys of a keyboard in
// its frame, a tick in its ring). A filled shape is an icon too: letters are strokes.
bool drawnLikeAnIcon(const std::vector<InkMark>& marks, const std::vector<std::size_t>& line,
                     std::size_t from, std::size_t to, double letterHeight) {
  for (std::size_t i = from; i < to; ++i) {
    const InkMark& mark = marks[line[i]];
    const PixelBox& box = mark.box;
    if (box.width() >= 0.8 * letterHeight && box.height() >= 0.8 * letterHeight &&
        mark.density() >= 0.7) {
      return true;
    }
    for (std::size_t j = from; j < to; ++j) {
      if (j != i && inside(marks[line[j]].box, box)) return true;
    }
  }
  return false;
}

// Whether the marks [from, to) of `line` look like an icon beside the text of the rest.
bool looksLikeIcon(const std::vector<InkMark>& marks, const std::vector<std::size_t>& line,
                   std::size_t from, std::size_t to, double letterHeight) {
  if (to - from > mostIconMarks) return false;
  const PixelBox group = extent(marks, line, from, to);
  if (group.width() > 2 * group.height()) return false;
  if (drawnLikeAnIcon(marks, line, from, to, letterHeight)) return true;
  std::vector<int> tops, bottoms;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i >= from && i < to) continue;
    const PixelBox& box = marks[line[i]].box;
    if (box.height() < 0.5 * letterHeight) continue;  // dots and dashes say nothing of the band
    tops.push_back(box.top);
    bottoms.push_back(box.bottom);
  }
  if (tops.size() < 3) return false;
  const int textTop = percentile(tops, 0.1);
  const int baseline = percentile(bottoms, 0.5);
  return group.top < textTop - 0.1 * letterHeight && group.bottom > baseline + 0.15 * letterHeight;
}

}  // namespace

std::vector<std::size_t> iconsAtEnds(const std::vector<InkMark>& marks,
                                     const std::vector<std::size_t>& line, double letterHeight) {
  std::vector<std::size_t> icons;
  if (line.size() < 4) return icons;
  const double gap = iconGapInLetters * letterHeight;
  // The first and the last gap wider than a word space.
  std::size_t first = 0, last = 0;
  int right = marks[line[0]].box.right;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const PixelBox& box = marks[line[i]].box;
    if (box.left - right > gap) {
      if (first == 0) first = i;
      last = i;
    }
    right = std::max(right, box.right);
  }
  if (first == 0) return icons;
  if (looksLikeIcon(marks, line, 0, first, letterHeight)) {
    icons.insert(icons.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(first));
  }
  if (last > first || icons.empty()) {
    if (looksLikeIcon(marks, line, last, line.size(), letterHeight)) {
      icons.insert(icons.end(), line.begin() + static_cast<std::ptrdiff_t>(last), line.end());
    }
  }
  return icons;
}

bool isLoneNonLetter(const std::vector<InkMark>& marks, const std::vector<std::size_t>& line,
                     double glyphHeight) {
  if (line.empty()) return true;
  const PixelBox box = extent(marks, line, 0, line.size());
  if (box.height() < 0.5 * glyphHeight && box.width() < glyphHeight) return true;
  if (line.size() > 4) return false;
  // Marks that stand side by side, as letters do, rather than nested or stacked, as the parts
  // of an icon do.
  int besides = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (marks[line[i]].box.left >= marks[line[i - 1]].box.right) ++besides;
  }
  if (besides == 0 && box.height() >= 1.25 * glyphHeight && box.height() <= 3 * glyphHeight) {
    return true;
  }
  // Two to four marks, each wider apart than its own height: window buttons, not a word.
  if (besides == static_cast<int>(line.size()) - 1 && besides >= 1) {
    int tallest = 0;
    for (const std::size_t m : line) tallest = std::max(tallest, marks[m].box.height());
    bool spread = true;
    for (std::size_t i = 1; i < line.size() && spread; ++i) {
      spread = marks[line[i]].box.left - marks[line[i - 1]].box.right >= 1.5 * tallest;
    }
    if (spread && tallest <= 1.5 * glyphHeight) return true;
  }
  return false;
}

}  // namespace ostrel::tesseract_backend
