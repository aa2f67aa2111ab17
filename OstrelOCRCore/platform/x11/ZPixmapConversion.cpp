/*
 * Turns the raw bytes of a ZPixmap image into 32-bit premultiplied ARGB. pixelLayout takes the
 * byte order, pixel size and row padding from the connection setup and the colour masks from the
 * visual, and convertZPixmap reads the bytes by that description. One common layout is copied a
 * row at a time; the others are assembled byte by byte and split into channels by mask.
 */
#include "ZPixmapConversion.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace ostrel::ocr::x11 {

namespace {

// A channel under `mask` widened (or narrowed) to 8 bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
  // Without this, an empty mask would give a shift by 32, which is undefined for a 32-bit value.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t value = (pixel & mask) >> shift;
  // Wider channels keep their top 8 bits: a 10-bit 1023 becomes 255.
  if (bits >= 8) return value >> (bits - 8);
  const std::uint32_t maximum = (1u << bits) - 1;
  // Scales to the full range with rounding: for 5 bits, 16 gives (16 * 255 + 15) / 31 = 132, and
  // 31 gives 255.
  return (value * 255 + maximum / 2) / maximum;
}

}  // namespace

std::optional<PixelLayout> pixelLayout(xcb_connection_t* connection, int depth,
                                       const xcb_visualtype_t* visual) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  PixelLayout layout;
  layout.depth = depth;
  layout.mostSignificantByteFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  bool found = false;
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
       xcb_format_next(&formats)) {
    if (formats.data->depth != depth) continue;
    layout.bitsPerPixel = formats.data->bits_per_pixel;
    layout.scanlinePad = formats.data->scanline_pad;
    found = true;
  }
  // Pixels of the other visual classes are colour-map indices, which masks cannot decode.
  if (!found || !visual ||
      (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
       visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
    return std::nullopt;
  layout.redMask = visual->red_mask;
  layout.greenMask = visual->green_mask;
  layout.blueMask = visual->blue_mask;
  return layout;
}

std::optional<Bitmap> convertZPixmap(std::span<const std::uint8_t> data, int width, int height,
                                     const PixelLayout& layout) {
  const int bytesPerPixel = layout.bitsPerPixel / 8;
  if (layout.bitsPerPixel % 8 != 0 || bytesPerPixel < 2 || bytesPerPixel > 4 ||
      layout.scanlinePad <= 0)
    return std::nullopt;
  const std::size_t rowBits = static_cast<std::size_t>(width) * layout.bitsPerPixel;
  const std::size_t pad = static_cast<std::size_t>(layout.scanlinePad);
  // Rows are padded up to a multiple of scanlinePad bits: 3 pixels of 24 bits are 72 bits, padded
  // to 96, so 12 bytes.
  const std::size_t bytesPerLine = (rowBits + pad - 1) / pad * pad / 8;
  // Checked before the loops, which index the data without further tests.
  if (data.size() < bytesPerLine * static_cast<std::size_t>(height)) return std::nullopt;
  std::optional<Bitmap> bitmap = Bitmap::make(width, height);
  if (!bitmap) return std::nullopt;

  // The usual layout of a 24-bit visual on a little-endian server: the bytes are already ours.
  if (layout.depth == 24 && layout.bitsPerPixel == 32 && !layout.mostSignificantByteFirst &&
      layout.redMask == 0xff0000 && layout.greenMask == 0x00ff00 && layout.blueMask == 0x0000ff &&
      std::endian::native == std::endian::little) {
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bytesPerLine;
      std::uint32_t* out = bitmap->row(y);
      std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
      // Depth 24 leaves the top byte undefined, so it is set to opaque.
      for (int x = 0; x < width; ++x) out[x] |= 0xff000000u;
    }
    return bitmap;
  }

  const std::uint32_t colourBits = layout.redMask | layout.greenMask | layout.blueMask;
  // A shift by 32 would be undefined, so that size has its own case.
  const std::uint32_t pixelBits =
      layout.bitsPerPixel == 32 ? 0xffffffffu : (1u << layout.bitsPerPixel) - 1;
  // At depth 32, whatever the colours leave over is alpha: masks covering 0x00ffffff leave
  // 0xff000000.
  const std::uint32_t alphaMask = layout.depth == 32 ? pixelBits & ~colourBits : 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = data.data() + static_cast<std::size_t>(y) * bytesPerLine;
    std::uint32_t* out = bitmap->row(y);
    for (int x = 0; x < width; ++x, in += bytesPerPixel) {
      std::uint32_t pixel = 0;
      for (int b = 0; b < bytesPerPixel; ++b) {
        // Visits the most significant byte first in either order; a four-byte little-endian pixel
        // starts at in[3].
        const int index = layout.mostSignificantByteFirst ? b : bytesPerPixel - 1 - b;
        pixel = (pixel << 8) | in[index];
      }
      const std::uint32_t alpha = alphaMask ? channel(pixel, alphaMask) : 0xff;
      // Premultiplied colour never exceeds its alpha; clamp what a careless client left.
      const std::uint32_t red = std::min(channel(pixel, layout.redMask), alpha);
      const std::uint32_t green = std::min(channel(pixel, layout.greenMask), alpha);
      const std::uint32_t blue = std::min(channel(pixel, layout.blueMask), alpha);
      out[x] = alpha << 24 | red << 16 | green << 8 | blue;
    }
  }
  return bitmap;
}

}  // namespace ostrel::ocr::x11
