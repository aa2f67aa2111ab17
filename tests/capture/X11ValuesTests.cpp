// What the X11 backend reads from the server, decoded from plain bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "XcbSession.h"
#include "ZPixmapConversion.h"

namespace {

using namespace ostrel::ocr::x11;

// The text goes in as pointer and length, so the "Xft.dpi:96" case, which has no newline, checks
// that a value may end where the data ends. A word or a zero gives nothing rather than a number,
// and "*Xft.dpi" shows that the name must match from the start of the line.
TEST(XftDpi, ReadsTheEntryFromTheResourceDatabase) {
  struct Case {
    std::string resources;
    std::optional<double> dpi;
  };
  const std::vector<Case> cases{
      {"Xft.dpi:\t192\n", 192},
      {"Xcursor.size:\t24\nXft.dpi: 144.0\nXft.hinting:\t1\n", 144},
      {"Xft.dpi:96", 96},
      {"Xft.antialias:\t1\n", std::nullopt},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"*Xft.dpi:\t120\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xftDpi(c.resources.data(), c.resources.size()), c.dpi) << c.resources;
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  return std::vector<std::uint8_t>(values.begin(), values.end());
}

TEST(ZPixmapConversion, TurnsServerPixelsIntoPremultipliedArgb) {
  struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<std::uint8_t> data;  // one row of two pixels
    std::uint32_t first, second;
  };
  const PixelLayout rgb24{};
  PixelLayout msbFirst = rgb24;
  msbFirst.mostSignificantByteFirst = true;
  PixelLayout argb32 = rgb24;
  // Only the depth differs from rgb24, so it alone decides whether the top byte is alpha. A top
  // byte of 0x00 comes out as 0xff at depth 24, while at depth 32 0x80 is kept. Premultiplied
  // colour may not exceed alpha, so 0x40ffffff becomes 0x40404040.
  argb32.depth = 32;
  const PixelLayout rgb565{16, 16, 32, false, 0xf800, 0x07e0, 0x001f};
  PixelLayout bgr24 = rgb24;
  // With red in the low byte, the bytes 30 20 10 00 read as 0x00102030 and give red 0x30, green
  // 0x20 and blue 0x10, hence 0xff302010.
  bgr24.redMask = 0x0000ff;
  bgr24.blueMask = 0xff0000;
  const std::vector<Case> cases{
      {"depth 24, LSB first: opaque", rgb24,
       bytes({0x30, 0x20, 0x10, 0x00, 0xff, 0xff, 0xff, 0x00}), 0xff102030, 0xffffffff},
      {"depth 24, MSB first", msbFirst, bytes({0x00, 0x10, 0x20, 0x30, 0x00, 0xff, 0xff, 0xff}),
       0xff102030, 0xffffffff},
      {"depth 32 keeps its alpha and clamps colour to it", argb32,
       bytes({0x30, 0x20, 0x10, 0x80, 0xff, 0xff, 0xff, 0x40}), 0x80102030, 0x40404040},
      {"16-bit 565 widened to 8 bits", rgb565, bytes({0x00, 0xf8, 0xe0, 0x07, 0, 0, 0, 0}),
       0xffff0000, 0xff00ff00},
      {"blue in the high bits", bgr24, bytes({0x30, 0x20, 0x10, 0x00, 0, 0, 0, 0}), 0xff302010,
       0xff000000},
  };
  for (const auto& c : cases) {
    auto bitmap = convertZPixmap(c.data, 2, 1, c.layout);
    ASSERT_TRUE(bitmap.has_value()) << c.name;
    EXPECT_EQ(bitmap->row(0)[0], c.first) << c.name;
    EXPECT_EQ(bitmap->row(0)[1], c.second) << c.name;
  }
}

TEST(ZPixmapConversion, HonoursScanlinePaddingAndRefusesShortOrOddData) {
  // 16-bit pixels, 3 wide: 6 bytes of pixels padded to 8 per row.
  const PixelLayout rgb565{16, 16, 32, false, 0xf800, 0x07e0, 0x001f};
  std::vector<std::uint8_t> rows(16, 0);
  rows[8] = 0x1f;  // second row, first pixel: pure blue
  auto bitmap = convertZPixmap(rows, 3, 2, rgb565);
  ASSERT_TRUE(bitmap.has_value());
  // Byte 8 starts the second row only when padding is counted; with rows packed at 6 bytes it
  // would belong to that row's second pixel.
  EXPECT_EQ(bitmap->row(1)[0], 0xff0000ffu);
  // Two rows of 8 bytes need 16, so 15 is one short.
  EXPECT_FALSE(convertZPixmap(std::vector<std::uint8_t>(15, 0), 3, 2, rgb565).has_value());
  PixelLayout fourBit = rgb565;
  // At 4 bits per pixel the 16 bytes are more than enough, so the refusal must come from the pixel
  // size.
  fourBit.bitsPerPixel = 4;
  EXPECT_FALSE(convertZPixmap(rows, 3, 2, fourBit).has_value());
}

}  // namespace
