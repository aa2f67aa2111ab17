// The PNG decoder against files made to cost memory: chunks that announce gigabytes, sizes the
// data cannot fill, and real pixel bombs; and its one-byte grey output.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ImageCodec.h"
#include "TemporaryHome.h"

namespace FocusedWindowOCRService {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The most this process has held since the last reset, read from the kernel (VmHWM).
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again here
    start_ = kilobytes("VmHWM:");
  }
  std::int64_t growthMB() const { return (kilobytes("VmHWM:") - start_) / 1024; }

 private:
  static std::int64_t kilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    }
    return 0;
  }
  std::int64_t start_ = 0;
};

// What a sanitizer adds to a fresh allocation of `bytes`: AddressSanitizer writes the shadow
// of every allocation it hands out, an eighth of its size. Untouched pixel pages cost nothing
// in a plain build.
std::int64_t shadowMB(std::uint64_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<std::int64_t>(bytes / 8 / (1024 * 1024)) + 1;
#else
  (void)bytes;
  return 0;
#endif
}

Bytes readFixture(const std::string& name) {
  std::ifstream in(ostrel::testing::fixturePath(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t crc32(const Bytes& data) {
  std::uint32_t crc = ~0u;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(Bytes& out, const std::string& type, const Bytes& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body));
}

// zlib "stored" blocks: no compressor needed, and the data is as long as the rows.
Bytes storedZlib(const Bytes& raw, bool complete = true) {
  Bytes out{0x78, 0x01};
  for (std::size_t pos = 0; pos < raw.size();) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    out.push_back(complete && pos + n == raw.size() ? 1 : 0);
    out.push_back(n & 0xff);
    out.push_back(n >> 8);
    out.push_back(~n & 0xff);
    out.push_back((~n >> 8) & 0xff);
    out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  }
  if (complete) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
  }
  return out;
}

Bytes header(std::uint32_t width, std::uint32_t height, int depth, int colour, bool interlaced) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes fields;
  put32(fields, width);
  put32(fields, height);
  fields.insert(fields.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour),
                               0, 0, static_cast<std::uint8_t>(interlaced)});
  chunk(out, "IHDR", fields);
  return out;
}

// An 8-bit RGBA image (straight alpha), optionally Adam7-interlaced, with `extra` chunks
// between the header and the data.
Bytes rgbaPng(std::uint32_t width, std::uint32_t height, bool interlaced,
              const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
  auto pixel = [](std::uint32_t x, std::uint32_t y, int c) {
    if (c == 3) return static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 40 * (x % 6) + 55);
    return static_cast<std::uint8_t>((x * 29 + y * 13 + c * 71) % 256);
  };
  Bytes raw;
  auto scanlines = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
    if (x0 >= width) return;
    for (std::uint32_t y = y0; y < height; y += dy) {
      raw.push_back(0);
      for (std::uint32_t x = x0; x < width; x += dx) {
        for (int c = 0; c < 4; ++c) raw.push_back(pixel(x, y, c));
      }
    }
  };
  if (interlaced) {
    constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) scanlines(p[0], p[1], p[2], p[3]);
  } else {
    scanlines(0, 0, 1, 1);
  }
  Bytes out = header(width, height, 8, 6, interlaced);
  for (const auto& [type, data] : extra) chunk(out, type, data);
  chunk(out, "IDAT", storedZlib(raw));
  chunk(out, "IEND", {});
  return out;
}

TEST(HostilePng, ChunksAnnouncingGigabytesAreSkippedUnread) {
  // 43-byte files that end inside a chunk announcing 2^31 - 1 bytes, of every kind libpng
  // would allocate (and zero-fill) before reading, and one it does not know.
  for (const char* kind :
       {"pCAL", "sCAL", "eXIf", "hIST", "iCCP", "tEXt", "zTXt", "iTXt", "sPLT", "prVt"}) {
    SCOPED_TRACE(kind);
    const Bytes file = readFixture(std::string("hostile-png/announces-2gib-") + kind + ".png");
    ASSERT_EQ(file.size(), 43u);
    PeakMemory peak;
    EXPECT_FALSE(decodePNG(file, PixelFormat::grey8).has_value());
    EXPECT_FALSE(decodePNG(file, PixelFormat::argb32).has_value());
    EXPECT_LT(peak.growthMB(), 16);
  }

  // Complete files: whatever an ancillary chunk holds, even nonsense, the pixels still come.
  const Bytes plain = rgbaPng(9, 10, false);
  const auto expected = decodePNG(plain);
  ASSERT_TRUE(expected.has_value());
  const Bytes nonsense(100, 0xA5);
  for (const char* kind :
       {"bKGD", "cHRM", "eXIf", "gAMA", "hIST", "iCCP", "iTXt", "oFFs", "pCAL", "pHYs",
        "sBIT", "sCAL", "sPLT", "sRGB", "tEXt", "tIME", "zTXt", "prVt", "acTL", "fcTL"}) {
    SCOPED_TRACE(kind);
    const auto decoded = decodePNG(rgbaPng(9, 10, false, {{kind, nonsense}}));
    ASSERT_TRUE(decoded.has_value());
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 9; ++x) ASSERT_EQ(decoded->row(y)[x], expected->row(y)[x]);
    }
  }
}

TEST(HostilePng, RowsAreTakenOnlyForDataThatCanFillThem) {
  // Declared 10000 x 10000 (400 MB as ARGB) with no image data, or a kilobyte of it: refused
  // from the data's length before any row exists.
  for (const char* name :
       {"declares-10000x10000-no-data.png", "declares-10000x10000-1kb-data.png"}) {
    SCOPED_TRACE(name);
    const Bytes file = readFixture(std::string("hostile-png/") + name);
    ASSERT_LT(file.size(), 100u);
    PeakMemory peak;
    EXPECT_FALSE(decodePNG(file, PixelFormat::argb32).has_value());
    EXPECT_LT(peak.growthMB(), 16);
  }

  // Enough data to be believed, which stops after 20 of the 10000 rows: only what arrived is
  // paid for, not the whole bitmap.
  Bytes rows;
  for (int y = 0; y < 20; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 10000; ++x) rows.push_back(static_cast<std::uint8_t>(x * 31 + y * 7));
  }
  Bytes truncated = header(10000, 10000, 8, 0, false);
  chunk(truncated, "IDAT", storedZlib(rows, /*complete=*/false));
  chunk(truncated, "IEND", {});
  for (PixelFormat format : {PixelFormat::argb32, PixelFormat::grey8}) {
    PeakMemory peak;
    EXPECT_FALSE(decodePNG(truncated, format).has_value());
    EXPECT_LT(peak.growthMB(), 16 + shadowMB(Bitmap::byteCount(10000, 10000, format)));
  }
}

TEST(HostilePng, ARealPixelBombDecodesToOneBytePerPixel) {
  // 12 kB that really are 10000 x 10000 black pixels: 100 MB as grey, not 400 MB as ARGB.
  const Bytes file = readFixture("hostile-png/black-1bit-10000x10000.png");
  ASSERT_LT(file.size(), 16u * 1024);
  PeakMemory peak;
  auto bitmap = decodePNG(file, PixelFormat::grey8);
  ASSERT_TRUE(bitmap.has_value());
  EXPECT_EQ(bitmap->format(), PixelFormat::grey8);
  EXPECT_EQ(bitmap->width(), 10000);
  EXPECT_EQ(bitmap->height(), 10000);
  EXPECT_LT(peak.growthMB(), 120 + shadowMB(100'000'000));
  for (int y : {0, 4999, 9999}) {
    for (int x : {0, 5000, 9999}) EXPECT_EQ(bitmap->greyRow(y)[x], 0) << x << "," << y;
  }
  bitmap.reset();

  // A stop request ends the decoding between rows.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(decodePNG(file, PixelFormat::grey8, stop.get_token()).has_value());
}

TEST(HostilePng, GreyIsTheImageLaidOverWhite) {
  // Every pixel of the grey decoding is the ARGB decoding's pixel seen over white: the same
  // luminance the recogniser computed from ARGB before.
  std::vector<std::pair<std::string, Bytes>> images{
      {"rgba", rgbaPng(37, 23, false)},
      {"rgba interlaced", rgbaPng(37, 23, true)},
      {"screenshot", readFixture("dialog_prefs_light_a_1x.png")},
  };
  for (const auto& [name, png] : images) {
    SCOPED_TRACE(name);
    const auto argb = decodePNG(png, PixelFormat::argb32);
    const auto grey = decodePNG(png, PixelFormat::grey8);
    ASSERT_TRUE(argb && grey);
    ASSERT_EQ(grey->width(), argb->width());
    ASSERT_EQ(grey->height(), argb->height());
    for (int y = 0; y < argb->height(); ++y) {
      for (int x = 0; x < argb->width(); ++x) {
        ASSERT_EQ(grey->greyRow(y)[x], greyOverWhite(argb->row(y)[x])) << x << "," << y;
      }
    }
    // And a grey bitmap encodes and decodes to itself.
    const auto encoded = encodePNG(*grey);
    ASSERT_TRUE(encoded.has_value());
    const auto again = decodePNG(*encoded, PixelFormat::grey8);
    ASSERT_TRUE(again.has_value());
    for (int y = 0; y < grey->height(); ++y) {
      ASSERT_TRUE(
          std::equal(grey->greyRow(y), grey->greyRow(y) + grey->width(), again->greyRow(y)));
    }
  }
}

}  // namespace
}  // namespace FocusedWindowOCRService
