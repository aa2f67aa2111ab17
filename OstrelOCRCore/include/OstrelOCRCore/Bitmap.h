#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace FocusedWindowOCRService {

// How a bitmap stores its pixels.
enum class PixelFormat {
  // 32-bit premultiplied ARGB in native byte order: the layout of cairo's CAIRO_FORMAT_ARGB32.
  argb32,
  // One byte of luminance per pixel, as the image looks laid over white: all that text
  // recognition needs, at a quarter of the memory.
  grey8,
};

// Pixels in rows top to bottom with no padding (stride = width * bytes per pixel).
class Bitmap {
 public:
  // Largest side and pixel count accepted anywhere; larger images are refused, not decoded.
  static constexpr std::int64_t maxSide = 32768;
  static constexpr std::int64_t maxPixels = 100'000'000;

  // A transparent ARGB bitmap, or a white grey one; nothing when a side is below 1 or the size
  // is over the limits.
  static std::optional<Bitmap> make(std::int64_t width, std::int64_t height,
                                    PixelFormat format = PixelFormat::argb32);
  // The same with its pixels left unset, for a writer that sets every one of them (a decoder).
  // The memory of a large bitmap is then taken from the system only as its rows are written.
  static std::optional<Bitmap> makeForOverwrite(std::int64_t width, std::int64_t height,
                                                PixelFormat format);
  // Bytes of pixel memory a bitmap of this size and format holds.
  static std::uint64_t byteCount(std::int64_t width, std::int64_t height, PixelFormat format);

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&&) noexcept = default;
  Bitmap& operator=(Bitmap&&) noexcept = default;
  ~Bitmap() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  int bytesPerPixel() const { return format_ == PixelFormat::argb32 ? 4 : 1; }
  int stride() const { return width_ * bytesPerPixel(); }

  // Rows of an argb32 bitmap.
  std::uint32_t* row(int y) { return words() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* row(int y) const { return words() + static_cast<std::size_t>(y) * width_; }
  // Rows of a grey8 bitmap.
  std::uint8_t* greyRow(int y) { return bytes() + static_cast<std::size_t>(y) * width_; }
  const std::uint8_t* greyRow(int y) const {
    return bytes() + static_cast<std::size_t>(y) * width_;
  }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels_.get()); }
  const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(pixels_.get()); }

 private:
  Bitmap(int width, int height, PixelFormat format, std::unique_ptr<std::uint32_t[]> pixels)
      : width_(width), height_(height), format_(format), pixels_(std::move(pixels)) {}
  std::uint32_t* words() { return pixels_.get(); }
  const std::uint32_t* words() const { return pixels_.get(); }
  std::size_t wordCount() const;

  int width_;
  int height_;
  PixelFormat format_;
  // Words, so that argb32 rows are properly typed; grey rows read them as bytes.
  std::unique_ptr<std::uint32_t[]> pixels_;
};

// Luminance of a premultiplied ARGB pixel laid over white (a transparent pixel is white).
inline std::uint8_t greyOverWhite(std::uint32_t pixel) {
  const std::uint32_t cover = 255 - (pixel >> 24);
  auto channel = [cover](std::uint32_t value) {
    const std::uint32_t laid = value + cover;
    return laid > 255 ? 255u : laid;
  };
  const std::uint32_t r = channel(pixel >> 16 & 0xff);
  const std::uint32_t g = channel(pixel >> 8 & 0xff);
  const std::uint32_t b = channel(pixel & 0xff);
  return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// The bitmap in argb32 (a copy, opaque grey for a grey8 one); nothing when memory runs out.
std::optional<Bitmap> argbCopy(const Bitmap& bitmap);

}  // namespace FocusedWindowOCRService
