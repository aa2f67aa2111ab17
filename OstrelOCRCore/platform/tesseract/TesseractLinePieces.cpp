/*
 * Turns the word boxes of layout analysis into rectangles to read. The functions share no state:
 * lines go in and come out as vectors, with oversized words trimmed, neighbours on a row joined,
 * and lines cut into pieces that readingRectangle() then pads. Trimming and cutting look at the
 * words before and after, so they rely on each line's words running left to right.
 */
#include "TesseractLinePieces.h"

#include <algorithm>

namespace ostrel::tesseract_backend {

PixelBox unite(const PixelBox& a, const PixelBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

PixelBox LayoutLine::box() const {
  if (words.empty()) return {};
  // Starts from a real word, because uniting with an empty default box would stretch the result to
  // the image's origin.
  PixelBox all = words.front();
  for (const PixelBox& word : words) all = unite(all, word);
  return all;
}

std::vector<LayoutLine> containOutsizedWords(std::vector<LayoutLine> lines) {
  std::vector<int> heights;
  for (const LayoutLine& line : lines) {
    for (const PixelBox& word : line.words) heights.push_back(word.height());
  }
  // Fewer than three words give no dependable usual height, so the lines go back unchanged, empty
  // ones included.
  if (heights.size() < 3) return lines;
  // Finds the median without a full sort, the upper one for an even count: heights 10, 12, 12 and
  // 80 give 12, hence a limit of 36.
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int usual = std::max(heights[heights.size() / 2], 1);
  const int limit = 3 * usual;
  // Large type (a heading, a dashboard's figure) is wider than tall and at most a few times the
  // usual height; merged marks stand up, or span a good part of the page.
  const auto outsized = [limit, usual](const PixelBox& word) {
    // With a usual height of 12, a word 60 high is outsized only if it is narrower than 60, while
    // one 80 high is outsized at any width, being over 72.
    return word.height() > limit && (word.height() > word.width() || word.height() > 6 * usual);
  };
  for (LayoutLine& line : lines) {
    // The band of the line: the vertical extent of its ordinary words.
    int top = 0, bottom = 0;
    bool any = false;
    for (const PixelBox& word : line.words) {
      if (outsized(word)) continue;
      top = any ? std::min(top, word.top) : word.top;
      bottom = any ? std::max(bottom, word.bottom) : word.bottom;
      any = true;
    }
    // Collected in a new list so that the neighbours consulted below are still the boxes as they
    // came in.
    std::vector<PixelBox> words;
    for (std::size_t w = 0; w < line.words.size(); ++w) {
      PixelBox word = line.words[w];
      if (outsized(word)) {
        if (!any) continue;
        // Trimmed to lie between its neighbours: a word from 40 to 120 between one ending at 50
        // and one starting at 90 becomes 51 to 89. If no width is left, it is dropped.
        if (w > 0) word.left = std::max(word.left, line.words[w - 1].right + 1);
        if (w + 1 < line.words.size())
          word.right = std::min(word.right, line.words[w + 1].left - 1);
        word.top = top;
        word.bottom = bottom;
        if (word.width() <= 0) continue;
      }
      words.push_back(word);
    }
    line.words = std::move(words);
  }
  std::erase_if(lines, [](const LayoutLine& line) { return line.words.empty(); });
  return lines;
}

namespace {

// Whole-number form of two tests: the overlap is at least 0.7 of the shorter height, and the
// taller is at most 1.5 times the shorter. Heights 10 and 14 overlapping by 7 pass; 10 and 16 fail
// on height.
bool shareARow(const PixelBox& a, const PixelBox& b) {
  const int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  const int shorter = std::min(a.height(), b.height());
  const int taller = std::max(a.height(), b.height());
  return 10 * overlap >= 7 * shorter && 2 * taller <= 3 * shorter;
}

}  // namespace

std::vector<LayoutLine> joinRowNeighbours(std::vector<LayoutLine> lines,
                                          double maxGapInLineHeights) {
  std::vector<PixelBox> boxes;
  boxes.reserve(lines.size());
  for (const LayoutLine& line : lines) boxes.push_back(line.box());
  std::vector<std::size_t> byLeft(lines.size());
  for (std::size_t i = 0; i < byLeft.size(); ++i) byLeft[i] = i;
  std::stable_sort(byLeft.begin(), byLeft.end(),
                   [&](std::size_t a, std::size_t b) { return boxes[a].left < boxes[b].left; });
  std::vector<bool> joined(lines.size(), false);
  // Going from the left lets a row's leftmost part absorb the others; a part already taken is
  // skipped.
  for (std::size_t i : byLeft) {
    if (joined[i] || lines[i].words.empty()) continue;
    // Take the nearest line to the right on the same row, again and again.
    for (bool grew = true; grew;) {
      grew = false;
      std::size_t nearest = lines.size();
      for (std::size_t j : byLeft) {
        if (j == i || joined[j] || lines[j].words.empty() || !shareARow(boxes[i], boxes[j])) {
          continue;
        }
        // Measured from the right edge of everything joined so far. A negative gap means the boxes
        // overlap sideways, and such lines stay apart. At a limit of 1.5 and a height of 20, gaps
        // up to 30 join.
        const int gap = boxes[j].left - boxes[i].right;
        const int height = std::max(boxes[i].height(), boxes[j].height());
        if (gap < 0 || gap > maxGapInLineHeights * height) continue;
        if (nearest == lines.size() || boxes[j].left < boxes[nearest].left) nearest = j;
      }
      if (nearest == lines.size()) break;
      lines[i].words.insert(lines[i].words.end(), lines[nearest].words.begin(),
                            lines[nearest].words.end());
      // The grown box is what the next round compares, in height as well as position.
      boxes[i] = unite(boxes[i], boxes[nearest]);
      joined[nearest] = true;
      grew = true;
    }
  }
  std::vector<LayoutLine> rows;
  // Walks the original order, not byLeft, so a joined row keeps the place of its leftmost part.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!joined[i]) rows.push_back(std::move(lines[i]));
  }
  return rows;
}

namespace {

// The other line stands in the gap: it overlaps the gap sideways and shares most of the
// line's height. Lines just above or below often touch the band by a few pixels; they do not
// count.
bool standsInGap(const PixelBox& gap, const PixelBox& other) {
  if (gap.left >= other.right || other.left >= gap.right) return false;
  const int shared = std::min(gap.bottom, other.bottom) - std::max(gap.top, other.top);
  // More than half of the smaller height must be shared: for heights 20 and 30, 11 px count and 10
  // do not.
  return 2 * shared > std::min(gap.height(), other.height());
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
      // Kept at least one pixel wide, so words that touch or overlap still leave a strip to test
      // against the other lines.
      const PixelBox gap{current.right, lineBox.top, std::max(words[w].left, current.right + 1),
                         lineBox.bottom};
      // At a line height of 20, a gap of 41 px cuts and one of 40 does not. The costlier search
      // through the other lines runs only when this test has not cut already.
      bool cut = words[w].left - current.right > 2 * lineHeight;
      for (std::size_t other = 0; !cut && other < lines.size(); ++other) {
        cut = other != index && !lines[other].words.empty() && standsInGap(gap, lineBoxes[other]);
      }
      if (cut) {
        pieces.push_back({index, current});
        current = words[w];
      } else {
        current = unite(current, words[w]);
      }
    }
    // The last run has no gap after it to close it; a line of one word comes out here whole.
    pieces.push_back({index, current});
  }
  return pieces;
}

PixelBox readingRectangle(const PixelBox& piece, int imageWidth, int imageHeight) {
  PixelBox rect{std::max(piece.left - 4, 0), std::max(piece.top - 2, 0),
                std::min(piece.right + 4, imageWidth), std::min(piece.bottom + 2, imageHeight)};
  // In an image 100 wide, a piece from 2 to 97 pads out to 0 to 100 and then starts at 1, losing
  // only padding. A piece from 0 to 100 ends at 99 instead. A one-column image cannot be narrowed
  // and is left as it is.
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

}  // namespace ostrel::tesseract_backend
