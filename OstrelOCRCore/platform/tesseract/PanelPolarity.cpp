#include "PanelPolarity.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ostrel::ocr::tesseract {

namespace {

struct BoxaRelease {
  void operator()(BOXA* boxes) const { boxaDestroy(&boxes); }
};
using BoxaPtr = std::unique_ptr<BOXA, BoxaRelease>;
struct PixaRelease {
  void operator()(PIXA* pixa) const { pixaDestroy(&pixa); }
};
using PixaPtr = std::unique_ptr<PIXA, PixaRelease>;
struct BoxRelease {
  void operator()(BOX* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<BOX, BoxRelease>;

// A panel is at least this many letter heights on each side.
constexpr double minimumPanelSide = 1.5;
// Solid enough: ink plus its letters cover this share of the panel's box (a circle covers 0.79).
constexpr double minimumCover = 0.6;
// Share of its box's width (height) that a panel's fullest row (column) covers.
constexpr double minimumSpan = 0.85;

// The component that spans all of `clip` (the panel itself, not an island inside it).
PixPtr spanningComponent(Pix* clip) {
  PIXA* parts = nullptr;
  BoxaPtr boxes(pixConnComp(clip, &parts, 8));
  PixaPtr owned(parts);
  if (!boxes || !parts) return nullptr;
  const int width = pixGetWidth(clip);
  const int height = pixGetHeight(clip);
  for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
    if (x == 0 && y == 0 && w == width && h == height) {
      return PixPtr(pixaGetPix(parts, i, L_COPY));
    }
  }
  return nullptr;
}

// A panel is a solid shape: some row runs nearly across all of it and some column nearly from
// top to bottom (a button's margins, a circle's chords beside its letters). Bold letters that
// touch into one component never do: the gaps between them break every row.
bool spansItsBox(Pix* mask) {
  const int width = pixGetWidth(mask);
  const int height = pixGetHeight(mask);
  const l_uint32* data = pixGetData(mask);
  const int wordsPerLine = pixGetWpl(mask);
  std::vector<int> columns(width, 0);
  int fullestRow = 0;
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    int row = 0;
    for (int x = 0; x < width; ++x) {
      if (GET_DATA_BIT(line, x)) {
        ++row;
        ++columns[x];
      }
    }
    fullestRow = std::max(fullestRow, row);
  }
  const int fullestColumn = *std::max_element(columns.begin(), columns.end());
  return fullestRow >= minimumSpan * width && fullestColumn >= minimumSpan * height;
}

int count(Pix* mask) {
  l_int32 pixels = 0;
  pixCountPixels(mask, &pixels, nullptr);
  return pixels;
}

// Grey level that `share` of the masked pixels of `box` lie below.
int maskedPercentile(Pix* grey, Pix* mask, const PixelBox& at, double share) {
  std::vector<int> histogram(256, 0);
  int total = 0;
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  const l_uint32* maskData = pixGetData(mask);
  const int maskWordsPerLine = pixGetWpl(mask);
  for (int y = 0; y < at.height(); ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(at.top + y) * wordsPerLine;
    const l_uint32* maskLine = maskData + static_cast<std::size_t>(y) * maskWordsPerLine;
    for (int x = 0; x < at.width(); ++x) {
      if (!GET_DATA_BIT(maskLine, x)) continue;
      ++histogram[GET_DATA_BYTE(line, at.left + x)];
      ++total;
    }
  }
  int seen = 0;
  for (int level = 0; level < 256; ++level) {
    seen += histogram[level];
    if (seen > share * total) return level;
  }
  return 255;
}

// Maps the panel's ground to white and its letters to black: a plain inversion would leave a
// mid-tone panel (a blue bubble, a red banner) grey, which the recogniser's own binarisation
// turns black.
void flipWhere(Pix* grey, Pix* mask, const PixelBox& at, int ground, int letters) {
  l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  const l_uint32* maskData = pixGetData(mask);
  const int maskWordsPerLine = pixGetWpl(mask);
  const double span = std::max(letters - ground, 1);
  for (int y = 0; y < at.height(); ++y) {
    l_uint32* line = data + static_cast<std::size_t>(at.top + y) * wordsPerLine;
    const l_uint32* maskLine = maskData + static_cast<std::size_t>(y) * maskWordsPerLine;
    for (int x = 0; x < at.width(); ++x) {
      if (!GET_DATA_BIT(maskLine, x)) continue;
      const int value = GET_DATA_BYTE(line, at.left + x);
      const double mapped = 255.0 * (letters - value) / span;
      SET_DATA_BYTE(line, at.left + x, static_cast<int>(std::clamp(mapped, 0.0, 255.0)));
    }
  }
}

// Flips the panel at `box` when it is one; true when it did.
bool flipIfPanel(Pix* grey, Pix* ink, const PixelBox& box, double glyphHeight) {
  BoxPtr region(boxCreate(box.left, box.top, box.width(), box.height()));
  PixPtr clip(pixClipRectangle(ink, region.get(), nullptr));
  if (!clip) return false;
  PixPtr panel = spanningComponent(clip.get());
  if (!panel || !spansItsBox(panel.get())) return false;
  PixPtr holes(pixHolesByFilling(panel.get(), 4));
  if (!holes) return false;
  // Letters are holes of about the size of the page's letters; larger light areas stay.
  const int letterHeight = static_cast<int>(std::ceil(2.5 * glyphHeight));
  PixPtr letters(pixSelectBySize(holes.get(), 4 * letterHeight, letterHeight, 4, L_SELECT_IF_BOTH,
                                 L_SELECT_IF_LTE, nullptr));
  if (!letters) return false;
  BoxaPtr letterBoxes(pixConnCompBB(letters.get(), 4));
  const int letterCount = letterBoxes ? boxaGetCount(letterBoxes.get()) : 0;
  int tallLetters = 0;
  for (int i = 0; i < letterCount; ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(letterBoxes.get(), i, &x, &y, &w, &h);
    if (h >= 0.4 * glyphHeight) ++tallLetters;
  }
  // A bold letter has up to two counters; a panel with a word in it has more, or is a wide
  // button with a short word.
  const double area = static_cast<double>(box.width()) * box.height();
  const bool wideButton = box.width() >= 2 * box.height() && area >= 6 * glyphHeight * glyphHeight;
  if (tallLetters < 3 && !(tallLetters >= 1 && wideButton)) return false;
  if (count(panel.get()) + count(letters.get()) < minimumCover * area) return false;

  const int ground = maskedPercentile(grey, panel.get(), box, 0.5);
  const int letterLevel = maskedPercentile(grey, letters.get(), box, 0.9);
  if (letterLevel <= ground) return false;
  pixOr(panel.get(), panel.get(), letters.get());
  flipWhere(grey, panel.get(), box, ground, letterLevel);
  return true;
}

}  // namespace

std::vector<PixelBox> flipDarkPanels(Pix* grey, const InkComponents& ink, double glyphHeight) {
  std::vector<PixelBox> flipped;
  for (const PixelBox& box : ink.boxes) {
    if (box.height() < minimumPanelSide * glyphHeight ||
        box.width() < minimumPanelSide * glyphHeight) {
      continue;
    }
    if (flipIfPanel(grey, ink.ink.get(), box, glyphHeight)) flipped.push_back(box);
  }
  return flipped;
}

}  // namespace ostrel::ocr::tesseract
