#include "TesseractImagePreparation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GlyphSize.h"
#include "InkComponents.h"
#include "PanelPolarity.h"

namespace ostrel::tesseract_backend {

void PixRelease::operator()(Pix* pix) const {
  pixDestroy(&pix);
}

namespace {

// Below this mean luminance the image is a dark theme: light text on a dark ground.
constexpr double darkMeanLuminance = 110;
// Height in pixels that the typical letter of a page is brought to for the accurate level; the
// fast level reads at two thirds of it.
constexpr double accurateGlyphHeight = 13;
// The typical letter of interface text is about this many pixels high per point of font size
// (x-height and capitals of 12 to 14 pt text at one pixel per point).
constexpr double glyphHeightPerPoint = 8;
// The local ground is the lightest level within this many letter heights.
constexpr double backgroundWindowInGlyphs = 2.5;

// Luminance of a premultiplied pixel laid over white (screenshots are opaque; a transparent
// pixel shows as background).
std::uint8_t luminance(std::uint32_t pixel) {
  const std::uint32_t cover = 255 - (pixel >> 24);
  const std::uint32_t r = std::min<std::uint32_t>((pixel >> 16 & 0xff) + cover, 255);
  const std::uint32_t g = std::min<std::uint32_t>((pixel >> 8 & 0xff) + cover, 255);
  const std::uint32_t b = std::min<std::uint32_t>((pixel & 0xff) + cover, 255);
  return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

PixPtr greyImage(const BitmapRegion& bitmap, bool& inverted) {
  PixPtr pix(pixCreate(bitmap.width, bitmap.height, 8));
  if (!pix) return nullptr;
  l_uint32* data = pixGetData(pix.get());
  const int wordsPerLine = pixGetWpl(pix.get());
  std::uint64_t sum = 0;
  for (int y = 0; y < bitmap.height; ++y) {
    l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    if (bitmap.bitmap->format() == PixelFormat::grey8) {  // already luminance over white
      const std::uint8_t* grey = bitmap.greyRow(y);
      for (int x = 0; x < bitmap.width; ++x) {
        sum += grey[x];
        SET_DATA_BYTE(line, x, grey[x]);
      }
      continue;
    }
    const std::uint32_t* row = bitmap.row(y);
    for (int x = 0; x < bitmap.width; ++x) {
      const std::uint8_t value = luminance(row[x]);
      sum += value;
      SET_DATA_BYTE(line, x, value);
    }
  }
  const double mean =
      static_cast<double>(sum) / (static_cast<double>(bitmap.width) * bitmap.height);
  inverted = mean < darkMeanLuminance;
  if (inverted) pixInvert(pix.get(), pix.get());
  return pix;
}

}  // namespace

double preparationScale(RecognitionLevel level, double pixelsPerPoint) {
  if (!std::isfinite(pixelsPerPoint) || pixelsPerPoint <= 0) pixelsPerPoint = 1;
  if (level == RecognitionLevel::accurate) return 1.5 / pixelsPerPoint;
  return pixelsPerPoint >= 1.5 ? 1 / pixelsPerPoint : 1.0;
}

double targetGlyphHeight(RecognitionLevel level) {
  return level == RecognitionLevel::accurate ? accurateGlyphHeight : accurateGlyphHeight / 1.5;
}

std::optional<PreparedImage> prepareForRecognition(const BitmapRegion& bitmap,
                                                   RecognitionLevel level, double pixelsPerPoint) {
  bool inverted = false;
  PixPtr grey = greyImage(bitmap, inverted);
  if (!grey) return std::nullopt;
  std::optional<double> glyph;
  if (std::optional<InkComponents> ink = findInk(grey.get())) {
    glyph = typicalGlyphHeight(ink->boxes);
    if (glyph) flipDarkPanels(grey.get(), *ink, *glyph);
  }
  // The text's own size decides the enlargement; the caller's density only when the image
  // holds too few letters to measure.
  double scale =
      glyph ? targetGlyphHeight(level) / *glyph : preparationScale(level, pixelsPerPoint);
  // Keep the image within the sizes a bitmap may have, and at least one pixel.
  const double longest = std::max(bitmap.width, bitmap.height);
  scale = std::min(scale, static_cast<double>(Bitmap::maxSide) / longest);
  scale = std::max(scale, 1.0 / longest);
  if (std::abs(scale - 1) > 0.01) {
    PixPtr scaled(pixScaleGeneral(grey.get(), static_cast<l_float32>(scale),
                                  static_cast<l_float32>(scale), 0, 0));
    if (!scaled) return std::nullopt;
    scale = static_cast<double>(pixGetWidth(scaled.get())) / bitmap.width;
    grey = std::move(scaled);
  } else {
    scale = 1;
  }
  if (glyph) {
    // Cards, panels and rows of other shades become white around their letters, so the
    // recogniser's one global threshold suits every part of the page.
    const int closing =
        static_cast<int>(backgroundWindowInGlyphs * targetGlyphHeight(level) / 2) | 1;
    if (PixPtr even{pixBackgroundNormMorph(grey.get(), nullptr, 2, closing, 255)}) {
      grey = std::move(even);
    }
  }
  // Tesseract's resolution hint follows the measured text too, so that what the caller claims
  // changes nothing once the text could be measured.
  const double ppp = std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? pixelsPerPoint : 1;
  const double preparedPixelsPerPoint =
      glyph ? targetGlyphHeight(level) / glyphHeightPerPoint : ppp * scale;
  return PreparedImage{std::move(grey), scale, preparedPixelsPerPoint};
}

}  // namespace ostrel::tesseract_backend
