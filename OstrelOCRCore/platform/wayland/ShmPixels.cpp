/*
 * Turns a copied frame into an opaque bitmap with red above green above blue in each word. Format
 * and sizes are checked before a pixel is read; then each row is copied and converted in place.
 */
#include "ShmPixels.h"

#include <cstring>

namespace ostrel::ocr::wayland {

namespace {

// wl_shm's format codes: the two classic ones by number, the rest as fourcc.
constexpr std::uint32_t argb8888 = 0;
constexpr std::uint32_t xrgb8888 = 1;
// The first character lands in the lowest byte: 'A', 'B', '2', '4' gives 0x34324241.
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
         static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
}
constexpr std::uint32_t abgr8888 = fourcc('A', 'B', '2', '4');
constexpr std::uint32_t xbgr8888 = fourcc('X', 'B', '2', '4');

}  // namespace

std::optional<Bitmap> bitmapFromFrame(const ostrel::ocr::wayland::Frame& frame) {
  const bool rgb = frame.format == argb8888 || frame.format == xrgb8888;
  const bool bgr = frame.format == abgr8888 || frame.format == xbgr8888;
  if (!rgb && !bgr) return std::nullopt;
  // Widened to 64 bits so that large sizes cannot wrap around and pass. The stride may exceed the
  // row's pixels, as rows can be padded.
  if (static_cast<std::uint64_t>(frame.width) * 4 > frame.stride ||
      static_cast<std::uint64_t>(frame.stride) * frame.height > frame.bytes.size())
    return std::nullopt;
  auto bitmap = Bitmap::make(frame.width, frame.height);
  if (!bitmap) return std::nullopt;
  for (int y = 0; y < bitmap->height(); ++y) {
    // With three rows and `yInverted`, target row 0 reads source row 2.
    const int sourceRow = frame.yInverted ? bitmap->height() - 1 - y : y;
    const std::uint8_t* source =
        frame.bytes.data() + static_cast<std::size_t>(sourceRow) * frame.stride;
    std::uint32_t* target = bitmap->row(y);
    std::memcpy(target, source, static_cast<std::size_t>(bitmap->width()) * 4);
    // Both layouts are 32-bit words in native order; the screen is opaque whatever the
    // alpha byte holds.
    for (int x = 0; x < bitmap->width(); ++x) {
      const std::uint32_t pixel = target[x];
      // Red and blue trade places while green stays: 0x80112233 in ABGR order becomes 0xff332211.
      // In the other order only the alpha byte is replaced.
      target[x] = bgr ? 0xff000000u | (pixel & 0x0000ff00u) | (pixel & 0x000000ffu) << 16 |
                            (pixel & 0x00ff0000u) >> 16
                      : 0xff000000u | pixel;
    }
  }
  return bitmap;
}

}  // namespace ostrel::ocr::wayland
