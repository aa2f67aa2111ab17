/*
 * Builds PNG files byte by byte and checks what the decoder makes of them: exact premultiplied
 * ARGB pixels for valid files, and no bitmap for damaged or oversized ones. makePng turns a
 * PngLayout into scanlines, wraps them in zlib framing and writes them out as chunks, while
 * formatCases pairs each layout with a function giving the pixel expected at every position. Other
 * tests cut, patch or extend such files and depend on the fixed byte offsets of the header chunk.
 * The last two cover the encoder's round trip and the bitmap's own size limits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ImageCodec.h"

namespace FocusedWindowOCRService {
namespace {

// A small PNG writer independent of the decoder under test: every colour type, bit depth
// and Adam7 interlacing, with zlib "stored" blocks so no compressor is needed.
struct PngLayout {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // Samples narrower than a byte are packed together, which works for 1, 2 and 4 because these
  // divide 8.
  int bitDepth = 8;
  int colorType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced = false;
  // Left empty, no PLTE chunk is written.
  std::vector<std::array<std::uint8_t, 3>> palette;
  // May be shorter than the palette; PNG treats the entries without a value as opaque.
  std::vector<std::uint8_t> paletteAlpha;  // tRNS for palette images
  // Samples of one pixel in the file's own units (0 .. 2^depth - 1).
  std::function<std::vector<std::uint32_t>(std::uint32_t x, std::uint32_t y)> samples;
};

// The CRC-32 that PNG uses, computed bit by bit with the reflected polynomial. Passing an earlier
// result as `crc` continues it over further data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Most significant byte first, as PNG stores its integers: 0x01020304 becomes 01 02 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type,
           const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, whereas the CRC below covers the type and the data. Both
  // rules come from the PNG format.
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Takes exactly four characters, so `type` must have at least that many.
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> zlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t pos = 0;
  // The body runs at least once, so empty input still gets the final block that a zlib stream
  // needs.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    // A stored block holds at most 65535 bytes, and the flag marks the last one: 70000 bytes
    // become a block of 65535 with flag 0 and one of 4465 with flag 1.
    out.push_back(pos + n == raw.size() ? 1 : 0);
    // The block's length goes low byte first, followed by its complement; a reader rejects the
    // block if the two disagree.
    out.push_back(n & 0xff);
    out.push_back(n >> 8);
    out.push_back(~n & 0xff);
    out.push_back((~n >> 8) & 0xff);
    out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the uncompressed bytes, which closes the zlib stream and is written high byte
  // first, unlike the block lengths.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, b << 16 | a);
  return out;
}

// Scanlines (filter byte 0) of the pixels x0, x0+dx, ... on rows y0, y0+dy, ...
void appendScanlines(std::vector<std::uint8_t>& raw, const PngLayout& layout, std::uint32_t x0,
                     std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
  for (std::uint32_t y = y0; y < layout.height; y += dy) {
    // A pass without columns must not even write filter bytes. In an image one pixel wide, the
    // second Adam7 pass starts at x = 4 and adds nothing.
    if (x0 >= layout.width) return;
    raw.push_back(0);
    if (!layout.samples) {  // all samples zero
      // Pixels in this row, rounded up, times the bits for each. The factor is 3 for RGB and 1
      // otherwise, so layouts of type 4 or 6 need a `samples` function. A row of 10000 one-bit
      // pixels takes 1250 bytes.
      const std::uint64_t bits = std::uint64_t{(layout.width - x0 + dx - 1) / dx} *
                                 layout.bitDepth * (layout.colorType == 2 ? 3 : 1);
      raw.insert(raw.end(), (bits + 7) / 8, 0);
      continue;
    }
    // Starts afresh on each row, because PNG rows begin on a byte boundary.
    std::uint32_t bitBuffer = 0;
    int bitCount = 0;
    for (std::uint32_t x = x0; x < layout.width; x += dx) {
      for (std::uint32_t sample : layout.samples(x, y)) {
        if (layout.bitDepth == 16) {
          raw.push_back(static_cast<std::uint8_t>(sample >> 8));
          raw.push_back(static_cast<std::uint8_t>(sample));
        } else {
          // The leftmost pixel ends up in the highest bits: the 2-bit samples 1, 2, 3, 0 make
          // 0x6C. A sample must fit its depth, or it would spill into its neighbour.
          bitBuffer = bitBuffer << layout.bitDepth | sample;
          bitCount += layout.bitDepth;
          if (bitCount == 8) {
            raw.push_back(static_cast<std::uint8_t>(bitBuffer));
            bitBuffer = 0;
            bitCount = 0;
          }
        }
      }
    }
    // Fills the rest of the row's last byte with zeros. Nine 1-bit pixels leave one bit over,
    // which moves up by 7.
    if (bitCount > 0) raw.push_back(static_cast<std::uint8_t>(bitBuffer << (8 - bitCount)));
  }
}

std::vector<std::uint8_t> makePng(const PngLayout& layout) {
  std::vector<std::uint8_t> raw;
  if (layout.interlaced) {
    // The seven Adam7 passes, each as first column, first row, column step and row step. The
    // decoder expects their rows one pass after another.
    constexpr std::uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes) appendScanlines(raw, layout, p[0], p[1], p[2], p[3]);
  } else {
    appendScanlines(raw, layout, 0, 0, 1, 1);
  }
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  put32(header, layout.width);
  put32(header, layout.height);
  header.push_back(static_cast<std::uint8_t>(layout.bitDepth));
  header.push_back(static_cast<std::uint8_t>(layout.colorType));
  // Compression and filter method; PNG defines only 0 for both.
  header.push_back(0);
  header.push_back(0);
  header.push_back(layout.interlaced ? 1 : 0);
  chunk(out, "IHDR", header);
  // PNG requires the palette before its transparency, and both before the image data.
  if (!layout.palette.empty()) {
    std::vector<std::uint8_t> plte;
    for (const auto& entry : layout.palette) plte.insert(plte.end(), entry.begin(), entry.end());
    chunk(out, "PLTE", plte);
  }
  if (!layout.paletteAlpha.empty()) chunk(out, "tRNS", layout.paletteAlpha);
  chunk(out, "IDAT", zlibStored(raw));
  chunk(out, "IEND", {});
  return out;
}

std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Scales each colour by alpha and rounds to the nearest integer: 200 at alpha 128 gives (25600 +
// 127) / 255 = 100. Decoded pixels must match this rounding exactly.
std::uint32_t premultiplied(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  auto s = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return argb(a, s(r), s(g), s(b));
}

// `samples` in the layout and `expected` are built from the same formulas, so the expectation does
// not depend on the decoder.
struct FormatCase {
  std::string name;
  PngLayout layout;
  std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)> expected;
};

std::vector<FormatCase> formatCases() {
  // 9 x 10 so that every Adam7 pass holds pixels and rows end in partial bytes.
  auto grey = [](std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 3) % 256; };
  // Each channel follows its own formula, so swapped channels or coordinates show up as wrong
  // pixels.
  auto r = [](std::uint32_t x, std::uint32_t y) { return (x * 29 + y) % 256; };
  auto g = [](std::uint32_t, std::uint32_t y) { return (y * 31 + 5) % 256; };
  auto b = [](std::uint32_t x, std::uint32_t y) { return (x * y * 13) % 256; };
  // Gives 0, 75, 135, 195 or 255, which covers transparent, partly transparent and opaque pixels.
  auto alpha = [](std::uint32_t x, std::uint32_t y) {
    return (x + y) % 3 == 0 ? 0u : 60u * (x % 4 + 1) + 15;
  };
  auto base = [](int colorType, int depth, bool interlaced = false) {
    PngLayout layout;
    layout.width = 9;
    layout.height = 10;
    layout.colorType = colorType;
    layout.bitDepth = depth;
    layout.interlaced = interlaced;
    return layout;
  };
  std::vector<FormatCase> cases;

  FormatCase rgb{"rgb8", base(2, 8), {}};
  rgb.layout.samples = [=](auto x, auto y) {
    return std::vector<std::uint32_t>{r(x, y), g(x, y), b(x, y)};
  };
  rgb.expected = [=](auto x, auto y) { return argb(255, r(x, y), g(x, y), b(x, y)); };
  cases.push_back(rgb);

  // Copied once samples and expectation are set: interlacing changes the order in the file, not
  // the picture.
  FormatCase rgbInterlaced = rgb;
  rgbInterlaced.name = "rgb8 interlaced";
  rgbInterlaced.layout.interlaced = true;
  cases.push_back(rgbInterlaced);

  FormatCase rgba{"rgba8 (premultiplied on decode)", base(6, 8), {}};
  rgba.layout.samples = [=](auto x, auto y) {
    return std::vector<std::uint32_t>{r(x, y), g(x, y), b(x, y), alpha(x, y)};
  };
  rgba.expected = [=](auto x, auto y) {
    return premultiplied(alpha(x, y), r(x, y), g(x, y), b(x, y));
  };
  cases.push_back(rgba);

  FormatCase rgb16{"rgb16", base(2, 16, true), {}};
  rgb16.layout.samples = [=](auto x, auto y) {
    // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB. Reduced to 8 bits it gives the
    // original value again, which lets the 8-bit expectation be reused.
    return std::vector<std::uint32_t>{r(x, y) * 257, g(x, y) * 257, b(x, y) * 257};
  };
  rgb16.expected = rgb.expected;
  cases.push_back(rgb16);

  FormatCase rgba16{"rgba16", base(6, 16), {}};
  rgba16.layout.samples = [=](auto x, auto y) {
    return std::vector<std::uint32_t>{r(x, y) * 257, g(x, y) * 257, b(x, y) * 257,
                                      alpha(x, y) * 257};
  };
  rgba16.expected = rgba.expected;
  cases.push_back(rgba16);

  FormatCase grey8{"grey8", base(0, 8), {}};
  grey8.layout.samples = [=](auto x, auto y) { return std::vector<std::uint32_t>{grey(x, y)}; };
  grey8.expected = [=](auto x, auto y) { return argb(255, grey(x, y), grey(x, y), grey(x, y)); };
  cases.push_back(grey8);

  FormatCase grey16{"grey16", base(0, 16), {}};
  grey16.layout.samples = [=](auto x, auto y) {
    return std::vector<std::uint32_t>{grey(x, y) * 257};
  };
  grey16.expected = grey8.expected;
  cases.push_back(grey16);

  FormatCase greyAlpha{"grey+alpha8", base(4, 8), {}};
  greyAlpha.layout.samples = [=](auto x, auto y) {
    return std::vector<std::uint32_t>{grey(x, y), alpha(x, y)};
  };
  greyAlpha.expected = [=](auto x, auto y) {
    return premultiplied(alpha(x, y), grey(x, y), grey(x, y), grey(x, y));
  };
  cases.push_back(greyAlpha);

  for (int depth : {1, 2, 4}) {
    // The largest sample of this depth. It is 1, 3 or 15, each a divisor of 255, so the scaling
    // below is exact: at depth 2 the samples 0 to 3 become 0, 85, 170 and 255.
    const std::uint32_t top = (1u << depth) - 1;
    FormatCase low{"grey" + std::to_string(depth) + " interlaced", base(0, depth, true), {}};
    low.layout.samples = [=](auto x, auto y) {
      return std::vector<std::uint32_t>{(x + 2 * y) % (top + 1)};
    };
    low.expected = [=](auto x, auto y) {
      const std::uint32_t v = (x + 2 * y) % (top + 1) * 255 / top;
      return argb(255, v, v, v);
    };
    cases.push_back(low);
  }

  FormatCase palette{"palette2 with tRNS", base(3, 2), {}};
  palette.layout.palette = {{{10, 20, 30}}, {{200, 100, 50}}, {{255, 255, 255}}, {{0, 128, 255}}};
  palette.layout.paletteAlpha = {255, 128, 0};  // entry 3 stays opaque
  palette.layout.samples = [](auto x, auto y) { return std::vector<std::uint32_t>{(x + y) % 4}; };
  // Captures a copy of the palette, since the function is called after this local case is gone.
  palette.expected = [p = palette.layout.palette](auto x, auto y) {
    const std::uint32_t index = (x + y) % 4;
    // The tRNS values with the opaque fourth entry filled in.
    const std::uint32_t a = std::array<std::uint32_t, 4>{255, 128, 0, 255}[index];
    return premultiplied(a, p[index][0], p[index][1], p[index][2]);
  };
  cases.push_back(palette);
  return cases;
}

TEST(ImageCodecTests, decodesEveryColourTypeAndDepthToPremultipliedARGB) {
  for (const FormatCase& c : formatCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> png = makePng(c.layout);
    const auto bitmap = decodePNG(png);
    ASSERT_TRUE(bitmap.has_value());
    ASSERT_EQ(bitmap->width(), static_cast<int>(c.layout.width));
    ASSERT_EQ(bitmap->height(), static_cast<int>(c.layout.height));
    for (std::uint32_t y = 0; y < c.layout.height; ++y) {
      for (std::uint32_t x = 0; x < c.layout.width; ++x) {
        ASSERT_EQ(bitmap->row(y)[x], c.expected(x, y)) << "pixel " << x << "," << y;
      }
    }
  }
}

// Leaves `samples` unset so that rows are written as blocks of zero bytes; calling a function for
// each of 100 million pixels would be slow.
PngLayout blackGrey1(std::uint32_t width, std::uint32_t height) {
  PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colorType = 0;
  layout.bitDepth = 1;
  return layout;
}

TEST(ImageCodecTests, sizeLimitsAreDecidedByTheHeader) {
  // Complete, valid files: only the declared size can make the decoder refuse them.
  struct Case {
    std::uint32_t width, height;
    bool decodes;
  };
  // Both limits are tried from either side: 32768 pixels for a side and 100,000,000 for the area.
  // 10000 x 10001 is within the first but exceeds the second by 10,000.
  for (const Case& c :
       {Case{32768, 1, true}, Case{1, 32768, true}, Case{32769, 1, false}, Case{1, 32769, false},
        Case{10000, 10000, true}, Case{10000, 10001, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto bitmap = decodePNG(makePng(blackGrey1(c.width, c.height)));
    ASSERT_EQ(bitmap.has_value(), c.decodes);
    if (c.decodes) {
      // The last pixel of the last row shows that decoding reached the end; grey sample 0 comes
      // out as opaque black.
      EXPECT_EQ(bitmap->row(bitmap->height() - 1)[bitmap->width() - 1], argb(255, 0, 0, 0));
    }
  }
}

TEST(ImageCodecTests, hugeDeclaredSizeWithTinyBodyIsRefused) {
  // 30000 x 30000 declared with a few bytes of data: refused by its header alone.
  const std::vector<std::uint8_t> png = makePng(blackGrey1(8, 8));
  // Rewrite the IHDR size fields and fix the chunk's CRC.
  auto patch = png;
  // The signature takes 8 bytes and the chunk's length and type 4 each, so the width starts at
  // byte 16 and the height at 20.
  for (int i = 0; i < 4; ++i) {
    patch[16 + i] = static_cast<std::uint8_t>(30000u >> (24 - 8 * i));
    patch[20 + i] = static_cast<std::uint8_t>(30000u >> (24 - 8 * i));
  }
  // Covers the type at byte 12 and the 13 header bytes after it, 17 in all; the CRC itself sits at
  // byte 29. With the old CRC the file could be refused as corrupt and not for its size.
  const std::uint32_t crc = crc32(patch.data() + 12, 17);
  for (int i = 0; i < 4; ++i) patch[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_FALSE(decodePNG(patch).has_value());
}

TEST(ImageCodecTests, corruptOrTruncatedInputGivesNothing) {
  PngLayout layout;
  layout.width = 40;
  layout.height = 30;
  // Each row takes 1 + 40 * 3 = 121 bytes, 3630 for the image, so the cuts at 60, 500 and 3000
  // below all fall inside the image data.
  layout.samples = [](auto x, auto y) { return std::vector<std::uint32_t>{x, y, 7}; };
  const std::vector<std::uint8_t> good = makePng(layout);
  ASSERT_TRUE(decodePNG(good).has_value());

  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bad;
  bad.push_back({"empty", {}});
  bad.push_back({"not a PNG", std::vector<std::uint8_t>(100, 'x')});
  bad.push_back({"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)});
  // 20 ends inside the header chunk and 33 right behind it.
  for (std::size_t cut : {20u, 33u, 60u, 500u, 3000u}) {
    ASSERT_LT(cut, good.size());
    bad.push_back({"cut at " + std::to_string(cut),
                   std::vector<std::uint8_t>(good.begin(), good.begin() + cut)});
  }
  auto flipped = good;
  flipped[100] ^= 0x55;  // image data: the chunk's CRC no longer matches
  bad.push_back({"corrupt data", flipped});
  auto badHeader = good;
  badHeader[24] = 3;  // bit depth 3 does not exist
  bad.push_back({"bad bit depth", badHeader});
  auto zeroWidth = makePng(blackGrey1(1, 1));
  // The low byte of the width, which turns 1 into 0.
  zeroWidth[19] = 0;
  bad.push_back({"zero width", zeroWidth});

  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(decodePNG(bytes).has_value());
  }
  // The same cuts as views of the whole file: a decoder that read past the end of its bytes
  // would find the rest of the image right there and succeed, with or without a sanitizer.
  for (std::size_t cut : {33u, 60u, 500u, 3000u}) {
    SCOPED_TRACE("view cut at " + std::to_string(cut));
    EXPECT_FALSE(decodePNG(std::span(good).first(cut)).has_value());
  }
}

// The file's chunks with `extra` inserted right after IHDR (which ends at byte 33).
std::vector<std::uint8_t> withChunkAfterHeader(const std::vector<std::uint8_t>& png,
                                               const std::vector<std::uint8_t>& extra) {
  // `extra` is inserted as it stands, so it must already be a whole chunk with length and CRC.
  std::vector<std::uint8_t> out(png.begin(), png.begin() + 33);
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

TEST(ImageCodecTests, ancillaryChunksCannotMakeTheDecoderAllocateWhatTheyAnnounce) {
  const std::vector<std::uint8_t> image = makePng(blackGrey1(8, 8));
  // A chunk header announcing 2^31 - 1 bytes, then the file simply ends: libpng would take
  // the announced length in one allocation before noticing the data is missing.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "prVt"}) {
    SCOPED_TRACE(type);
    std::vector<std::uint8_t> hostile(image.begin(), image.begin() + 33);
    put32(hostile, 0x7fffffff);
    hostile.insert(hostile.end(), type, type + 4);
    // Three bytes of data stand in place of the announced 2147483647, and the file has neither a
    // CRC nor image data.
    hostile.insert(hostile.end(), {'k', 0, 'v'});
    EXPECT_FALSE(decodePNG(hostile).has_value());
  }

  // Complete files: text is skipped, an oversized profile is dropped, the pixels still come.
  std::vector<std::uint8_t> text(1 << 20, 'a');
  text[3] = 0;  // keyword "aaa", then the text
  std::vector<std::uint8_t> profile{'p', 0, 0};
  // Grows the data to 6 MiB; the three bytes before the filler are a one-letter name, its
  // terminator and the compression method.
  profile.resize(6 << 20, 0x11);
  for (const auto& [type, data] :
       {std::pair{"tEXt", text}, std::pair{"iTXt", text}, std::pair{"iCCP", profile}}) {
    SCOPED_TRACE(type);
    std::vector<std::uint8_t> extra;
    chunk(extra, type, data);
    const auto bitmap = decodePNG(withChunkAfterHeader(image, extra));
    ASSERT_TRUE(bitmap.has_value());
    EXPECT_EQ(bitmap->row(7)[7], argb(255, 0, 0, 0));
  }
}

TEST(ImageCodecTests, encodeThenDecodeKeepsEveryPixel) {
  auto bitmap = Bitmap::make(17, 5);
  ASSERT_TRUE(bitmap.has_value());
  for (int y = 0; y < bitmap->height(); ++y) {
    for (int x = 0; x < bitmap->width(); ++x) {
      // The first column is fully transparent; the others run from 15 up to 252 without wrapping.
      const std::uint32_t a = x == 0 ? 0 : (x * 15 + y * 3) % 256;
      // PNG stores straight alpha, so colours are divided by alpha on encoding and multiplied
      // again on decoding. At x = 1, y = 0 the alpha is 15 and blue 200 becomes 12; the file holds
      // 12 * 255 / 15 = 204, which decodes to 12 again.
      bitmap->row(y)[x] = premultiplied(a, (x * 40) % 256, (y * 60) % 256, 200);
    }
  }
  const auto png = encodePNG(*bitmap);
  ASSERT_TRUE(png.has_value());
  const auto decoded = decodePNG(*png);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->width(), 17);
  ASSERT_EQ(decoded->height(), 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 17; ++x) ASSERT_EQ(decoded->row(y)[x], bitmap->row(y)[x]) << x << "," << y;
  }
}

TEST(ImageCodecTests, bitmapRefusesSizesOutsideTheLimits) {
  struct Case {
    std::int64_t width, height;
    bool made;
  };
  // 2^40 x 2^40 is 2^80 pixels, which would wrap to 0 in 64 bits and look small, so the sides have
  // to be checked before they are multiplied.
  for (const Case& c :
       {Case{1, 1, true}, Case{0, 5, false}, Case{5, -1, false}, Case{32768, 2, true},
        Case{32769, 1, false}, Case{std::int64_t{1} << 40, std::int64_t{1} << 40, false},
        Case{10000, 10000, true}, Case{10000, 10001, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto bitmap = Bitmap::make(c.width, c.height);
    ASSERT_EQ(bitmap.has_value(), c.made);
    if (c.made) {
      EXPECT_EQ(bitmap->row(c.height - 1)[c.width - 1], 0u) << "starts transparent";
    }
  }
}

}  // namespace
}  // namespace FocusedWindowOCRService
