#include "ScreenLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "NonLetterShapes.h"

namespace ostrel::ocr::tesseract {

namespace {

enum class Kind : std::uint8_t { speck, letter, small, ruling, frame, solid };

// Letters of one row stand at most this many of the row's letter heights apart while rows are
// gathered; the split into lines comes after, once the row knows its spacing.
constexpr double linkGapInLetters = 14;
// A row split where its parts stand this far apart in proportional text (a column gap; a word
// space is under one letter height) ...
constexpr double columnGapInLetters = 2.5;
// ... or this many character cells apart in monospaced text (alignment runs stay in the line).
constexpr double columnGapInCells = 16;
// Gaps wider than a word space are asked whether a ruling or a change of panel divides them.
constexpr double dividerGapInLetters = 0.8;
// Small marks (dots, dashes, quotes) join a row this far beyond its ends.
constexpr double attachGapInLetters = 1.6;

int middle(const PixelBox& box) {
  return (box.top + box.bottom) / 2;
}

Kind kindOf(const InkMark& mark, double glyph) {
  const int w = mark.box.width();
  const int h = mark.box.height();
  if (mark.pixels <= 2 && w <= 2 && h <= 2) return Kind::speck;
  // Rulings are longer than any letter; shorter thin marks ('l' in a heading) are letters.
  if (h >= 5 * glyph && w <= std::max(3.0, 0.15 * h)) return Kind::ruling;
  if (w >= 5 * glyph && h <= std::max(3.0, 0.15 * w)) return Kind::ruling;
  if (h > 8 * glyph) return mark.density() >= 0.5 ? Kind::solid : Kind::frame;
  // Dots (a full stop, the dot of an 'i') and flat marks (`-`, `=`, `_`, `~`) are small at any
  // size of type: they say nothing of where a row's letters stand.
  if (std::max(w, h) < 0.6 * glyph || h < 0.5 * glyph) return Kind::small;
  return Kind::letter;
}

bool inside(const PixelBox& inner, const PixelBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Large marks that hold other marks are frames (field borders, cards, table grids) or, when
// solid, dark areas with light marks in them; empty thin outlines are frames too. None of them
// is a letter.
void findFrames(const std::vector<InkMark>& marks, double glyph, std::vector<Kind>& kinds,
                std::vector<PixelBox>& undecided) {
  std::vector<std::size_t> byLeft;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (kinds[i] != Kind::speck) byLeft.push_back(i);
  }
  std::sort(byLeft.begin(), byLeft.end(),
            [&](std::size_t a, std::size_t b) { return marks[a].box.left < marks[b].box.left; });
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const PixelBox& box = marks[i].box;
    const bool strip = box.height() >= 1.5 * glyph && box.width() >= 3 * glyph;
    const bool large = strip || (box.height() >= 1.8 * glyph && box.width() >= 1.8 * glyph);
    if (!large ||
        (kinds[i] != Kind::letter && kinds[i] != Kind::solid && kinds[i] != Kind::frame)) {
      continue;
    }
    int held = 0;
    auto at = std::lower_bound(byLeft.begin(), byLeft.end(), box.left,
                               [&](std::size_t m, int left) { return marks[m].box.left < left; });
    for (; at != byLeft.end() && marks[*at].box.left < box.right && held < 3; ++at) {
      if (*at != i && inside(marks[*at].box, box)) ++held;
    }
    const double density = marks[i].density();
    if (held == 0) {
      if (kinds[i] == Kind::letter && density < 0.15) kinds[i] = Kind::frame;
      // A shaded strip with its dark letters run into it (a tag, a pill, a button the ground
      // step left grey): one solid mark that is no letter, whose text Tesseract finds itself.
      if (density >= 0.5 && strip) {
        kinds[i] = Kind::solid;
        undecided.push_back(box);
      }
      continue;
    }
    if (density >= 0.5) {
      kinds[i] = Kind::solid;
      if (held >= 2 && box.width() >= 3 * glyph && box.height() >= 1.5 * glyph) {
        undecided.push_back(box);
      }
    } else {
      kinds[i] = Kind::frame;
    }
  }
}

// A row in the making: its marks and the band of its letters (running means of their tops and
// bottoms).
struct Row {
  PixelBox box;
  std::vector<std::size_t> marks;
  double topSum = 0;
  double bottomSum = 0;
  int letters = 0;
  bool merged = false;

  double top() const { return topSum / letters; }
  double bottom() const { return bottomSum / letters; }
  double height() const { return std::max(bottom() - top(), 1.0); }
  double centre() const { return (top() + bottom()) / 2; }

  void addLetter(std::size_t index, const PixelBox& letter) {
    const double h = letter.height();
    // Letters far off the band's size (a bracket, a stray tall mark) do not move it.
    if (letters < 2 || (h >= 0.6 * height() && h <= 1.6 * height())) {
      topSum += letter.top;
      bottomSum += letter.bottom;
      ++letters;
    }
    box = marks.empty() ? letter : unite(box, letter);
    marks.push_back(index);
  }
};

// The letter shares the row's line: its middle lies in the row's band and the band's middle in
// its height, and it is neither far smaller nor far larger than the row's letters.
bool fitsRow(const Row& row, const PixelBox& letter) {
  const double h = row.height();
  const double centre = (letter.top + letter.bottom) / 2.0;
  return centre >= row.top() - 0.25 * h && centre <= row.bottom() + 0.25 * h &&
         row.centre() >= letter.top && row.centre() <= letter.bottom &&
         letter.height() <= 2.5 * h && letter.height() >= 0.4 * h;
}

// Thin upright marks ('l', 'I', '|', '!', the edge of a panel) say little about a row's band:
// they join rows that others began.
bool thin(const PixelBox& box) {
  return box.width() <= std::max(3.0, 0.25 * box.height());
}

std::vector<Row> gatherRows(const std::vector<InkMark>& marks, std::vector<std::size_t> letters) {
  std::stable_sort(letters.begin(), letters.end(), [&](std::size_t a, std::size_t b) {
    return marks[a].box.left < marks[b].box.left;
  });
  std::vector<Row> rows;
  std::vector<std::size_t> open;
  for (const std::size_t index : letters) {
    const PixelBox& letter = marks[index].box;
    std::erase_if(open, [&](std::size_t r) {
      return letter.left - rows[r].box.right > linkGapInLetters * rows[r].height();
    });
    std::size_t best = rows.size();
    double bestScore = std::numeric_limits<double>::infinity();
    for (const std::size_t r : open) {
      const Row& row = rows[r];
      if (!fitsRow(row, letter)) continue;
      const double gap = std::max(0, letter.left - row.box.right);
      const double score =
          std::abs(middle(letter) - row.centre()) / row.height() + 0.05 * gap / row.height();
      if (score < bestScore) {
        bestScore = score;
        best = r;
      }
    }
    if (best == rows.size()) {
      rows.emplace_back();
      open.push_back(best);
    }
    rows[best].addLetter(index, letter);
  }
  return rows;
}

// Rows indexed by the bands they reach, in bins of fixed height.
class RowBins {
 public:
  RowBins(const std::vector<Row>& rows, int binHeight) : binHeight_(std::max(binHeight, 1)) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto [from, to] = reach(rows[r]);
      for (int bin = from; bin <= to; ++bin) {
        if (bin >= static_cast<int>(bins_.size())) bins_.resize(bin + 1);
        bins_[bin].push_back(r);
      }
    }
  }
  const std::vector<std::size_t>& at(int y) const {
    static const std::vector<std::size_t> none;
    const int bin = y / binHeight_;
    return y >= 0 && bin < static_cast<int>(bins_.size()) ? bins_[bin] : none;
  }

 private:
  std::pair<int, int> reach(const Row& row) const {
    const double h = row.height();
    return {std::max(0, static_cast<int>((row.top() - 0.7 * h) / binHeight_)),
            std::max(0, static_cast<int>((row.bottom() + 0.7 * h) / binHeight_))};
  }
  int binHeight_;
  std::vector<std::vector<std::size_t>> bins_;
};

// The row whose band holds a small mark: within about half a letter above or below it (quotes,
// underscores, commas) and within reach of its ends.
std::size_t rowHolding(const std::vector<Row>& rows, const RowBins& bins, const PixelBox& mark,
                       bool upright) {
  const double centre = (mark.top + mark.bottom) / 2.0;
  std::size_t best = rows.size();
  double bestScore = std::numeric_limits<double>::infinity();
  for (const std::size_t r : bins.at(static_cast<int>(centre))) {
    const Row& row = rows[r];
    const double h = row.height();
    if (centre < row.top() - 0.7 * h || centre > row.bottom() + 0.6 * h) continue;
    if (mark.height() > (upright ? 2.0 : 1.2) * h) continue;
    const double reach = attachGapInLetters * h;
    if (mark.left > row.box.right + reach || mark.right < row.box.left - reach) continue;
    const double outside = std::max({0, row.box.left - mark.right, mark.left - row.box.right}) / h;
    const double score = std::abs(centre - row.centre()) / h + outside;
    if (score < bestScore) {
      bestScore = score;
      best = r;
    }
  }
  return best;
}

// Rows of a few letters much smaller than a row whose band holds them (the full stop of a
// heading, the dots over its letters, a superscript) join that row.
void absorbStrayRows(std::vector<Row>& rows) {
  const RowBins bins(rows, 16);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Row& stray = rows[r];
    if (stray.marks.size() > 4) continue;
    const double centre = (stray.box.top + stray.box.bottom) / 2.0;
    for (const std::size_t o : bins.at(static_cast<int>(centre))) {
      Row& host = rows[o];
      if (o == r || host.merged || host.marks.size() <= stray.marks.size()) continue;
      const double h = host.height();
      if (stray.box.height() > 0.6 * h) continue;
      if (centre < host.top() - 0.5 * h || centre > host.bottom() + 0.5 * h) continue;
      const double reach = attachGapInLetters * h;
      if (stray.box.left > host.box.right + reach || stray.box.right < host.box.left - reach) {
        continue;
      }
      for (const std::size_t m : stray.marks) host.marks.push_back(m);
      host.box = unite(host.box, stray.box);
      stray.marks.clear();
      stray.merged = true;
      break;
    }
  }
  std::erase_if(rows, [&](const Row& row) { return row.marks.empty(); });
}

// The character cell of a monospaced row, or 0 when the row is not monospaced: the middles of
// its single letters stand whole cells apart.
double cellWidth(const Row& row, const std::vector<InkMark>& marks,
                 const std::vector<Kind>& kinds) {
  const double h = row.height();
  std::vector<const PixelBox*> glyphs;
  for (const std::size_t m : row.marks) {
    if (kinds[m] == Kind::letter && marks[m].box.width() <= 1.5 * h)
      glyphs.push_back(&marks[m].box);
  }
  if (glyphs.size() < 9) return 0;
  std::sort(glyphs.begin(), glyphs.end(),
            [](const PixelBox* a, const PixelBox* b) { return a->left < b->left; });
  std::vector<double> close;
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    if (glyphs[i]->left - glyphs[i - 1]->right < 0.5 * h) {
      close.push_back(
          (glyphs[i]->left + glyphs[i]->right - glyphs[i - 1]->left - glyphs[i - 1]->right) / 2.0);
    }
  }
  if (close.size() < 6) return 0;
  std::nth_element(close.begin(), close.begin() + close.size() / 2, close.end());
  const double cell = close[close.size() / 2];
  if (cell < 2) return 0;
  int regular = 0, pairs = 0;
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    const double distance =
        (glyphs[i]->left + glyphs[i]->right - glyphs[i - 1]->left - glyphs[i - 1]->right) / 2.0 /
        cell;
    if (distance > 24) continue;
    ++pairs;
    if (std::abs(distance - std::round(distance)) <= 0.15 && std::round(distance) >= 1) {
      ++regular;
    }
  }
  return pairs >= 8 && regular >= 0.85 * pairs ? cell : 0;
}

// Cuts a row into lines where its parts stand a column apart.
void splitRow(const Row& row, const std::vector<InkMark>& marks, const std::vector<Kind>& kinds,
              const RowDivider& divider, std::vector<ScreenLine>& lines) {
  std::vector<std::size_t> order = row.marks;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return marks[a].box.left < marks[b].box.left; });
  const double h = row.height();
  const double cell = cellWidth(row, marks, kinds);
  const double columnGap = cell > 0 ? columnGapInCells * cell : columnGapInLetters * h;
  const double askedGap =
      cell > 0 ? std::max(1.5 * cell, dividerGapInLetters * h) : dividerGapInLetters * h;
  const int bandTop = static_cast<int>(std::floor(row.top()));
  const int bandBottom = static_cast<int>(std::ceil(row.bottom()));

  ScreenLine line;
  bool hasLetter = false;
  const auto close = [&] {
    if (hasLetter) {
      line.letterHeight = static_cast<int>(std::lround(h));
      line.cell = cell;
      lines.push_back(std::move(line));
    } else {
      lines.push_back({});  // marks of no line
      lines.back().marks = std::move(line.marks);
    }
    line = ScreenLine{};
    hasLetter = false;
  };
  for (const std::size_t m : order) {
    const PixelBox& box = marks[m].box;
    if (!line.marks.empty()) {
      const int gap = box.left - line.box.right;
      bool cut = gap > columnGap;
      if (!cut && gap > askedGap && divider) {
        cut = divider({line.box.right, bandTop, box.left, bandBottom});
      }
      if (cut) close();
    }
    line.box = line.marks.empty() ? box : unite(line.box, box);
    line.marks.push_back(m);
    hasLetter = hasLetter || kinds[m] == Kind::letter;
  }
  close();
}

}  // namespace

ScreenLayout findScreenLines(const std::vector<InkMark>& marks, double glyphHeight,
                             const RowDivider& divider) {
  const double glyph = std::isfinite(glyphHeight) && glyphHeight > 0 ? glyphHeight : 13;
  ScreenLayout layout;
  std::vector<Kind> kinds(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i) kinds[i] = kindOf(marks[i], glyph);
  findFrames(marks, glyph, kinds, layout.undecided);

  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (kinds[i] == Kind::letter && !thin(marks[i].box)) letters.push_back(i);
  }
  std::vector<Row> rows = gatherRows(marks, std::move(letters));
  {
    const RowBins bins(rows, static_cast<int>(std::ceil(glyph)));
    std::vector<std::size_t> smalls;
    for (std::size_t i = 0; i < marks.size(); ++i) {
      // A speck may be a full stop at small sizes: it joins a row that holds it, like a dot.
      if (kinds[i] == Kind::small || kinds[i] == Kind::speck ||
          (kinds[i] == Kind::letter && thin(marks[i].box))) {
        smalls.push_back(i);
      }
    }
    std::sort(smalls.begin(), smalls.end(),
              [&](std::size_t a, std::size_t b) { return marks[a].box.left < marks[b].box.left; });
    std::vector<std::size_t> loneUprights;
    for (const std::size_t s : smalls) {
      const std::size_t r = rowHolding(rows, bins, marks[s].box, kinds[s] == Kind::letter);
      if (r < rows.size()) {
        rows[r].marks.push_back(s);
        rows[r].box = unite(rows[r].box, marks[s].box);
      } else if (kinds[s] == Kind::letter && marks[s].box.height() <= 1.6 * glyph) {
        loneUprights.push_back(s);  // an 'I' or a '1' standing alone is a word
      } else {
        layout.unplaced.push_back(s);
      }
    }
    std::vector<Row> uprightRows = gatherRows(marks, loneUprights);
    rows.insert(rows.end(), std::make_move_iterator(uprightRows.begin()),
                std::make_move_iterator(uprightRows.end()));
  }
  absorbStrayRows(rows);

  std::vector<ScreenLine> pieces;
  for (const Row& row : rows) splitRow(row, marks, kinds, divider, pieces);
  for (ScreenLine& piece : pieces) {
    if (piece.letterHeight == 0) {
      layout.unplaced.insert(layout.unplaced.end(), piece.marks.begin(), piece.marks.end());
      continue;
    }
    const std::vector<std::size_t> icons = iconsAtEnds(marks, piece.marks, piece.letterHeight);
    if (!icons.empty()) {
      std::erase_if(piece.marks, [&](std::size_t m) {
        return std::find(icons.begin(), icons.end(), m) != icons.end();
      });
      layout.removed.insert(layout.removed.end(), icons.begin(), icons.end());
      piece.box = marks[piece.marks.front()].box;
      for (const std::size_t m : piece.marks) piece.box = unite(piece.box, marks[m].box);
    }
    if (isLoneNonLetter(marks, piece.marks, glyph)) {
      layout.removed.insert(layout.removed.end(), piece.marks.begin(), piece.marks.end());
      continue;
    }
    layout.lines.push_back(std::move(piece));
  }
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (kinds[i] == Kind::ruling || kinds[i] == Kind::frame || kinds[i] == Kind::solid) {
      layout.unplaced.push_back(i);
    }
  }
  std::stable_sort(layout.lines.begin(), layout.lines.end(),
                   [](const ScreenLine& a, const ScreenLine& b) {
                     if (a.box.top != b.box.top) return a.box.top < b.box.top;
                     return a.box.left < b.box.left;
                   });
  return layout;
}

}  // namespace ostrel::ocr::tesseract
