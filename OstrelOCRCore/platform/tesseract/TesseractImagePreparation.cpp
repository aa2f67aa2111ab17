#include "TesseractImagePreparation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GlyphSize.h"
#include "InkComponents.h"
#include "PageScaling.h"
#include "PanelPolarity.h"

namespace ostrel::ocr::tesseract {

void PixRelease::operator()(Pix* pix) const {
  pixDestroy(&pix);
}

namespace {

// Below this mean luminance the image is a dark theme: light text on a dark ground.
constexpr double darkMeanLuminance = 110;
// Height in pixels that the typical letter of a page is brought to for the accurate level; the
// fast level reads at four fifths of it (smaller, and the line reader starts guessing).
constexpr double accurateGlyphHeight = 13;
// The typical letter of interface text is about this many pixels high per point of font size
// (x-height and capitals of 12 to 14 pt text at one pixel per point).
constexpr double glyphHeightPerPoint = 8;
// The local ground is the lightest level within this many letter heights.
constexpr double backgroundWindowInGlyphs = 2.5;

// A premultiplied pixel laid over white (screenshots are opaque; a transparent pixel shows as
// background), its channels.
struct Channels {
  std::uint32_t r, g, b;
};
Channels overWhite(std::uint32_t pixel) {
  const std::uint32_t cover = 255 - (pixel >> 24);
  return {std::min<std::uint32_t>((pixel >> 16 & 0xff) + cover, 255),
          std::min<std::uint32_t>((pixel >> 8 & 0xff) + cover, 255),
          std::min<std::uint32_t>((pixel & 0xff) + cover, 255)};
}

std::uint8_t luminance(std::uint32_t pixel) {
  const Channels c = overWhite(pixel);
  return static_cast<std::uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000);
}

// Mean luminance of a sample of the bitmap's pixels (every fourth of every fourth row).
double meanLuminance(const BitmapRegion& bitmap) {
  std::uint64_t sum = 0, count = 0;
  const bool grey = bitmap.bitmap->format() == PixelFormat::grey8;
  for (int y = 0; y < bitmap.height; y += 4) {
    for (int x = 0; x < bitmap.width; x += 4) {
      sum += grey ? bitmap.greyRow(y)[x] : luminance(bitmap.row(y)[x]);
      ++count;
    }
  }
  return count ? static_cast<double>(sum) / static_cast<double>(count) : 255;
}

// The most common level of an 8-bit image: the page's ground.
int commonestLevel(Pix* grey) {
  std::vector<int> histogram(256, 0);
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  for (int y = 0; y < pixGetHeight(grey); y += 2) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = 0; x < static_cast<int>(pixGetWidth(grey)); x += 2) {
      ++histogram[GET_DATA_BYTE(line, x)];
    }
  }
  return static_cast<int>(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
}

// Whether each pixel stands mostly among the page's ground: at least half of the pixels within
// `reach` of it (a square) are at the ground's level or lighter.
std::vector<char> amongGround(Pix* grey, int ground, int reach) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  // Counts over each row's neighbours first, then over the rows around.
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    std::uint16_t* out = rows.data() + static_cast<std::size_t>(y) * width;
    const auto isGround = [&](int x) {
      return x >= 0 && x < width && static_cast<int>(GET_DATA_BYTE(line, x)) >= ground - 16;
    };
    int count = 0;
    for (int x = -reach; x <= reach; ++x) count += isGround(x);
    for (int x = 0; x < width; ++x) {
      out[x] = static_cast<std::uint16_t>(count);
      count += isGround(x + reach + 1) - isGround(x - reach);
    }
  }
  const int side = 2 * reach + 1;
  std::vector<char> among(rows.size(), 0);
  std::vector<int> counts(static_cast<std::size_t>(width), 0);
  for (int y = -reach; y <= reach; ++y) {
    if (y < 0 || y >= height) continue;
    for (int x = 0; x < width; ++x) counts[x] += rows[static_cast<std::size_t>(y) * width + x];
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      among[static_cast<std::size_t>(y) * width + x] = 2 * counts[x] >= side * side;
    }
    const int enters = y + reach + 1, leaves = y - reach;
    for (int x = 0; x < width; ++x) {
      if (enters < height) counts[x] += rows[static_cast<std::size_t>(enters) * width + x];
      if (leaves >= 0) counts[x] -= rows[static_cast<std::size_t>(leaves) * width + x];
    }
  }
  return among;
}

// The luminance of every pixel, inverted on a dark page (light text on a dark ground) so that
// the text is dark on light.
PixPtr greyImage(const BitmapRegion& bitmap, bool& inverted) {
  PixPtr pix(pixCreate(bitmap.width, bitmap.height, 8));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const int wordsPerLine = pixGetWpl(pix.get());
  inverted = meanLuminance(bitmap) < darkMeanLuminance;
  const std::uint8_t flip = inverted ? 255 : 0;
  for (int y = 0; y < bitmap.height; ++y) {
    l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    if (bitmap.bitmap->format() == PixelFormat::grey8) {  // already luminance over white
      const std::uint8_t* grey = bitmap.greyRow(y);
      for (int x = 0; x < bitmap.width; ++x) SET_DATA_BYTE(line, x, flip ^ grey[x]);
      continue;
    }
    const std::uint32_t* row = bitmap.row(y);
    for (int x = 0; x < bitmap.width; ++x) SET_DATA_BYTE(line, x, flip ^ luminance(row[x]));
  }
  return pix;
}

// Text in syntax colours on a dark page (a green keyword, a red string) can have little more
// luminance than the dark ground it stands on, though its brightest channel is far above the
// ground's. Where a pixel of the inverted page stands mostly among the page's own ground, as
// the strokes of letters do, its brightest channel counts. Inside coloured panels (a banner, a
// chip, a badge) luminance stays, so their white letters keep their contrast to the panel.
// How far around a pixel is looked at follows the letters' height: strokes are thicker at 2x.
void deepenColouredStrokes(const BitmapRegion& bitmap, Pix* inverted, double glyphHeight) {
  const int reach = std::clamp(static_cast<int>(std::lround(glyphHeight / 5)), 2, 8);
  const std::vector<char> among = amongGround(inverted, commonestLevel(inverted), reach);
  l_uint32* data = pixGetData(inverted);
  const int wordsPerLine = pixGetWpl(inverted);
  for (int y = 0; y < bitmap.height; ++y) {
    const std::uint32_t* row = bitmap.row(y);
    l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    const char* stroke = among.data() + static_cast<std::size_t>(y) * bitmap.width;
    for (int x = 0; x < bitmap.width; ++x) {
      if (!stroke[x]) continue;
      const Channels c = overWhite(row[x]);
      const int value = 255 - static_cast<int>(std::max({c.r, c.g, c.b}));
      if (value < static_cast<int>(GET_DATA_BYTE(line, x))) SET_DATA_BYTE(line, x, value);
    }
  }
}

}  // namespace

double preparationScale(RecognitionLevel level, double pixelsPerPoint) {
  if (!std::isfinite(pixelsPerPoint) || pixelsPerPoint <= 0) pixelsPerPoint = 1;
  if (level == RecognitionLevel::accurate) return 1.5 / pixelsPerPoint;
  return pixelsPerPoint >= 1.5 ? 1 / pixelsPerPoint : 1.0;
}

double targetGlyphHeight(RecognitionLevel level) {
  return level == RecognitionLevel::accurate ? accurateGlyphHeight : accurateGlyphHeight / 1.25;
}

std::optional<PreparedImage> prepareForRecognition(const BitmapRegion& bitmap,
                                                   RecognitionLevel level, double pixelsPerPoint,
                                                   ostrel::TaskQueue* helpers, int strips) {
  bool inverted = false;
  PixPtr grey = greyImage(bitmap, inverted);
  if (!grey) return std::nullopt;
  std::optional<double> glyph;
  std::vector<PixelBox> panels;
  std::optional<InkComponents> ink = findInk(grey.get());
  if (ink) glyph = typicalGlyphHeight(ink->boxes);
  // A grey bitmap has no colours left to deepen.
  if (inverted && glyph && bitmap.bitmap->format() == PixelFormat::argb32) {
    deepenColouredStrokes(bitmap, grey.get(), *glyph);
    ink = findInk(grey.get());
  }
  if (ink && glyph) panels = flipDarkPanels(grey.get(), *ink, *glyph);
  // The text's own size decides the enlargement; the caller's density only when the image
  // holds too few letters to measure.
  double scale =
      glyph ? targetGlyphHeight(level) / *glyph : preparationScale(level, pixelsPerPoint);
  // Keep the image within the sizes a bitmap may have, and at least one pixel.
  const double longest = std::max(bitmap.width, bitmap.height);
  scale = std::min(scale, static_cast<double>(Bitmap::maxSide) / longest);
  scale = std::max(scale, 1.0 / longest);
  // Cards, panels and rows of other shades become white around their letters, so one global
  // threshold suits every part of the page. The ground is evened on the smaller of the two
  // images, before an enlargement and after a reduction: the same ground for fewer pixels.
  const auto even = [&](double atScale) {
    if (!glyph) return true;
    const int closing =
        static_cast<int>(backgroundWindowInGlyphs * targetGlyphHeight(level) / atScale / 2) | 1;
    PixPtr evened = evenedGround(grey.get(), closing, helpers, strips);
    if (!evened) return false;
    grey = std::move(evened);
    return true;
  };
  if (scale > 1 && !even(scale)) return std::nullopt;
  if (std::abs(scale - 1) > 0.01) {
    PixPtr scaled = scaledPage(grey.get(), scale, helpers, strips);
    if (!scaled) return std::nullopt;
    scale = static_cast<double>(pixGetWidth(scaled.get())) / bitmap.width;
    grey = std::move(scaled);
  } else {
    scale = 1;
  }
  if (scale <= 1 && !even(1)) return std::nullopt;
  // Tesseract's resolution hint follows the measured text too, so that what the caller claims
  // changes nothing once the text could be measured.
  const double ppp = std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? pixelsPerPoint : 1;
  const double preparedPixelsPerPoint =
      glyph ? targetGlyphHeight(level) / glyphHeightPerPoint : ppp * scale;
  for (PixelBox& panel : panels) {
    panel = {static_cast<int>(std::floor(panel.left * scale)),
             static_cast<int>(std::floor(panel.top * scale)),
             static_cast<int>(std::ceil(panel.right * scale)),
             static_cast<int>(std::ceil(panel.bottom * scale))};
  }
  const double glyphHeight = glyph ? *glyph * scale : targetGlyphHeight(level);
  return PreparedImage{std::move(grey), scale, preparedPixelsPerPoint, glyphHeight,
                       std::move(panels)};
}

}  // namespace ostrel::ocr::tesseract
