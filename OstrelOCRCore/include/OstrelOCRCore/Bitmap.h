#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace FocusedWindowOCRService {

// Pixels as 32-bit premultiplied ARGB in native byte order, rows top to bottom with no
// padding: the layout of cairo's CAIRO_FORMAT_ARGB32 (stride = width * 4).
class Bitmap {
 public:
  // Largest side and pixel count accepted anywhere; larger images are refused, not decoded.
  static constexpr std::int64_t maxSide = 32768;
  static constexpr std::int64_t maxPixels = 100'000'000;

  // A transparent bitmap, or nothing when a side is below 1 or the size is over the limits.
  static std::optional<Bitmap> make(std::int64_t width, std::int64_t height);

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const { return width_ * 4; }
  std::uint32_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels_.data()); }
  const std::uint8_t* bytes() const {
    return reinterpret_cast<const std::uint8_t*>(pixels_.data());
  }

 private:
  Bitmap(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}
  int width_;
  int height_;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace FocusedWindowOCRService
