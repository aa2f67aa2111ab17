/*
 * Creates and copies bitmaps whose pixels sit in one array of 32-bit words, whether a pixel takes
 * four bytes or one. The factories check the size before taking memory and answer a refused size
 * or a failed allocation with nothing, while the copy constructor lets the allocation failure
 * escape. Both make and argbCopy build on makeForOverwrite, so they must write the pixels it
 * leaves unset.
 */
#include "OstrelOCRCore/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace FocusedWindowOCRService {

namespace {

bool sizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > Bitmap::maxSide || height > Bitmap::maxSide) return false;
  // Both sides are at most 2^15 here, so the product cannot overflow.
  return width * height <= Bitmap::maxPixels;
}

// Rounds up to whole words: a 5 x 1 grey bitmap needs 5 bytes, (5 + 3) / 4 = 2 words, which leaves
// 3 spare bytes.
std::size_t wordsFor(std::int64_t width, std::int64_t height, PixelFormat format) {
  return static_cast<std::size_t>((Bitmap::byteCount(width, height, format) + 3) / 4);
}

}  // namespace

std::uint64_t Bitmap::byteCount(std::int64_t width, std::int64_t height, PixelFormat format) {
  // Must come before the casts, which would turn a negative side into a huge unsigned one.
  if (width < 1 || height < 1) return 0;
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  return pixels * (format == PixelFormat::argb32 ? 4 : 1);
}

std::optional<Bitmap> Bitmap::makeForOverwrite(std::int64_t width, std::int64_t height,
                                               PixelFormat format) {
  if (!sizeAllowed(width, height)) return std::nullopt;
  try {
    // Default-initialised: nothing is written, so untouched pages are never taken.
    auto pixels = std::make_unique_for_overwrite<std::uint32_t[]>(wordsFor(width, height, format));
    return Bitmap(static_cast<int>(width), static_cast<int>(height), format, std::move(pixels));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<Bitmap> Bitmap::make(std::int64_t width, std::int64_t height, PixelFormat format) {
  auto bitmap = makeForOverwrite(width, height, format);
  if (!bitmap) return std::nullopt;
  if (format == PixelFormat::argb32) {
    std::fill_n(bitmap->words(), bitmap->wordCount(), 0u);
  } else {
    // Grey starts white, where ARGB starts as transparent black; the fill covers the spare bytes
    // of the last word too.
    std::fill_n(bitmap->bytes(), bitmap->wordCount() * 4, std::uint8_t{255});
  }
  return bitmap;
}

std::size_t Bitmap::wordCount() const {
  return wordsFor(width_, height_, format_);
}

Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      pixels_(std::make_unique_for_overwrite<std::uint32_t[]>(other.wordCount())) {
  std::memcpy(pixels_.get(), other.pixels_.get(), wordCount() * 4);
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  // The copy is complete before it is moved in, so a failed allocation leaves the old pixels in
  // place.
  if (this != &other) *this = Bitmap(other);
  return *this;
}

std::optional<Bitmap> argbCopy(const Bitmap& bitmap) {
  if (bitmap.format() == PixelFormat::argb32) {
    try {
      return Bitmap(bitmap);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
  }
  auto copy = Bitmap::makeForOverwrite(bitmap.width(), bitmap.height(), PixelFormat::argb32);
  if (!copy) return std::nullopt;
  for (int y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* grey = bitmap.greyRow(y);
    std::uint32_t* out = copy->row(y);
    for (int x = 0; x < bitmap.width(); ++x) {
      const std::uint32_t v = grey[x];
      // Repeats the grey value in each colour channel at full opacity: 0x80 becomes 0xff808080.
      out[x] = 0xff000000u | v << 16 | v << 8 | v;
    }
  }
  return copy;
}

}  // namespace FocusedWindowOCRService
