#include "NonLetterShapes.h"

#include <algorithm>

namespace ostrel::ocr::tesseract {

namespace {

// Groups at a line's ends are set off by more than this many letter heights.
constexpr double iconGapInLetters = 1.0;
constexpr double nestedIconGapInLetters = 0.35;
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

// The first and the last gap in `line` wider than `gap`; 0 when there is none.
std::pair<std::size_t, std::size_t> outerGaps(const std::vector<InkMark>& marks,
                                              const std::vector<std::size_t>& line, double gap) {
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
  return {first, last};
}

}  // namespace

std::vector<std::size_t> iconsAtEnds(const std::vector<InkMark>& marks,
                                     const std::vector<std::size_t>& line, double letterHeight) {
  std::vector<std::size_t> icons;
  if (line.size() < 4) return icons;
  const auto take = [&](std::size_t from, std::size_t to) {
    icons.insert(icons.end(), line.begin() + static_cast<std::ptrdiff_t>(from),
                 line.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // A box with a tick or a ring with a dot in it is drawn like an icon even where it stands
  // closer to its label than a word space.
  const std::size_t nearFirst = outerGaps(marks, line, nestedIconGapInLetters * letterHeight).first;
  if (nearFirst > 0 && drawnLikeAnIcon(marks, line, 0, nearFirst, letterHeight) &&
      looksLikeIcon(marks, line, 0, nearFirst, letterHeight)) {
    take(0, nearFirst);
    return icons;
  }
  // Otherwise the groups beyond the first and the last gap wider than a word space.
  const auto [first, last] = outerGaps(marks, line, iconGapInLetters * letterHeight);
  if (first == 0) return icons;
  if (looksLikeIcon(marks, line, 0, first, letterHeight)) take(0, first);
  if ((last > first || icons.empty()) &&
      looksLikeIcon(marks, line, last, line.size(), letterHeight)) {
    take(last, line.size());
  }
  return icons;
}

bool isLoneNonLetter(const std::vector<InkMark>& marks, const std::vector<std::size_t>& line,
                     double glyphHeight) {
  if (line.empty()) return true;
  const PixelBox box = extent(marks, line, 0, line.size());
  if (box.height() < 0.6 * glyphHeight && box.width() < glyphHeight) return true;
  if (line.size() > 4) return false;
  // Marks that stand side by side, as letters do, rather than nested or stacked, as the parts
  // of an icon do.
  int besides = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (marks[line[i]].box.left >= marks[line[i - 1]].box.right) ++besides;
  }
  // Taller than the page's letters: a capital or a digit alone stands a little taller than
  // the typical letter, a ring or a symbol a good deal taller, or as tall and square.
  const bool upright = box.width() <= std::max(3.0, 0.25 * box.height());
  const double ratio = static_cast<double>(box.width()) / std::max(box.height(), 1);
  const bool square = ratio >= 0.8 && ratio <= 1.25;
  // A brace or a bracket alone on its line (code's closing "}") is as tall but narrow.
  const bool narrow = ratio < 0.6;
  if (besides == 0 && !upright && !narrow && box.height() <= 3 * glyphHeight &&
      (box.height() >= 1.4 * glyphHeight || (square && box.height() >= 1.2 * glyphHeight))) {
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

}  // namespace ostrel::ocr::tesseract
