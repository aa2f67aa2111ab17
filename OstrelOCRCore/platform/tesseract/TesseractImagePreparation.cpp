#include "TesseractImagePreparation.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ostrel::tesseract_backend {

void PixRelease::operator()(Pix* pix) const {
  pixDestroy(&pix);
}

namespace {

// Below this mean luminance the image is a dark theme: light text on a dark ground.
constexpr double darkMeanLuminance = 110;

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
    const std::uint32_t* row = bitmap.row(y);
    l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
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

std::optional<PreparedImage> prepareForRecognition(const BitmapRegion& bitmap,
                                                   RecognitionLevel level, double pixelsPerPoint) {
  bool inverted = false;
  PixPtr grey = greyImage(bitmap, inverted);
  if (!grey) return std::nullopt;
  double scale = preparationScale(level, pixelsPerPoint);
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
  const double ppp = std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? pixelsPerPoint : 1;
  return PreparedImage{std::move(grey), scale, ppp * scale};
}

}  // namespace ostrel::tesseract_backend
