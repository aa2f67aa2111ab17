#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Drawing.h"

namespace FocusedWindowOCRService {
namespace {

constexpr std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xff000000u | r << 16 | g << 8 | b;
}
std::uint32_t red(std::uint32_t p) {
  return p >> 16 & 0xff;
}
std::uint32_t green(std::uint32_t p) {
  return p >> 8 & 0xff;
}
std::uint32_t alpha(std::uint32_t p) {
  return p >> 24;
}

// Every pixel different, so a shifted or mirrored copy shows up.
Bitmap patterned(int width, int height) {
  Bitmap bitmap = *Bitmap::make(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bitmap.row(y)[x] = opaque(x * 13 % 256, y * 17 % 256, 99);
  }
  return bitmap;
}

TEST(DrawingTests, nearestCopiesAndEnlargesExactPixels) {
  const Bitmap source = patterned(30, 20);
  struct Case {
    PixelRect rect;
    int factor;
  };
  for (const Case& c : {Case{{0, 0, 30, 20}, 1}, Case{{5, 3, 10, 7}, 1}, Case{{29, 19, 1, 1}, 1},
                        Case{{4, 6, 9, 5}, 2}, Case{{0, 0, 30, 20}, 3}}) {
    SCOPED_TRACE(std::to_string(c.rect.x) + "," + std::to_string(c.rect.y) + " x" +
                 std::to_string(c.factor));
    const int w = static_cast<int>(c.rect.width) * c.factor;
    const int h = static_cast<int>(c.rect.height) * c.factor;
    const auto out = cropAndScale(source, c.rect, w, h, false);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->width(), w);
    ASSERT_EQ(out->height(), h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int sx = static_cast<int>(c.rect.x) + x / c.factor;
        const int sy = static_cast<int>(c.rect.y) + y / c.factor;
        ASSERT_EQ(out->row(y)[x], source.row(sy)[sx]) << x << "," << y;
      }
    }
  }
}

TEST(DrawingTests, smoothScalingFiltersInsideTheCutOutOnly) {
  // Left half black, right half white; the cut-out is the black half only.
  Bitmap source = *Bitmap::make(40, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 40; ++x)
      source.row(y)[x] = x < 20 ? opaque(0, 0, 0) : opaque(255, 255, 255);
  }
  const auto blackOnly = cropAndScale(source, {0, 0, 20, 10}, 32, 16, true);
  ASSERT_TRUE(blackOnly.has_value());
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // No white bleeds in from beyond the cut-out, and the edges stay opaque.
      ASSERT_EQ(blackOnly->row(y)[x], opaque(0, 0, 0)) << x << "," << y;
    }
  }

  // Across the edge the best filter blends: grey values appear, all opaque.
  const auto blended = cropAndScale(source, {10, 0, 20, 10}, 50, 25, true);
  ASSERT_TRUE(blended.has_value());
  int greys = 0;
  for (int x = 0; x < 50; ++x) {
    const std::uint32_t p = blended->row(12)[x];
    EXPECT_EQ(alpha(p), 255u);
    if (red(p) > 10 && red(p) < 245) ++greys;
  }
  EXPECT_GT(greys, 0);

  // Reduction averages: a one-pixel checkerboard halved becomes mid grey.
  Bitmap checker = *Bitmap::make(64, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      checker.row(y)[x] = (x + y) % 2 ? opaque(255, 255, 255) : opaque(0, 0, 0);
    }
  }
  const auto reduced = cropAndScale(checker, {0, 0, 64, 64}, 32, 32, true);
  ASSERT_TRUE(reduced.has_value());
  EXPECT_NEAR(static_cast<double>(green(reduced->row(16)[16])), 127.5, 20);
}

TEST(DrawingTests, cropOutsideTheSourceGivesNothing) {
  const Bitmap source = patterned(30, 20);
  for (const PixelRect& rect : {PixelRect{-1, 0, 5, 5}, PixelRect{26, 0, 5, 5},
                                PixelRect{0, 16, 5, 5}, PixelRect{0, 0, 0, 5}}) {
    EXPECT_FALSE(cropAndScale(source, rect, 5, 5, false).has_value());
  }
  EXPECT_FALSE(cropAndScale(source, {0, 0, 5, 5}, 0, 5, false).has_value());
}

TEST(DrawingTests, prewarmTextIsDrawnInAHelveticaCompatibleFace) {
  const auto image = drawTextImage(640, 384, "Ostrel clear text", "Helvetica", 36, 32, 192);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width(), 640);
  ASSERT_EQ(image->height(), 384);
  int left = 640, right = -1, top = 384, bottom = -1;
  for (int y = 0; y < 384; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint32_t p = image->row(y)[x];
      ASSERT_EQ(alpha(p), 255u);
      if (green(p) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  EXPECT_EQ(image->row(0)[0], opaque(255, 255, 255));
  // The baseline sits 192 px above the bottom edge: capitals rise about 26 px above it.
  EXPECT_NEAR(left, 34, 3);
  EXPECT_NEAR(bottom, 384 - 192 - 1, 2);
  EXPECT_NEAR(top, 384 - 192 - 26, 3);
  // Helvetica's metrics make this line about 251 px wide; a fallback face such as
  // DejaVu Sans would be near 288 px.
  EXPECT_NEAR(right - left + 1, 251, 6);
}

TEST(DrawingTests, textImageSidesAreAtLeast64) {
  const auto image = drawTextImage(10, 0, "x", "Helvetica", 12, 2, 2);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width(), 64);
  EXPECT_EQ(image->height(), 64);
}

TEST(DrawingTests, normalizedRectsAreStrokedFromTheBottomLeft) {
  Bitmap bitmap = *Bitmap::make(100, 100);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) bitmap.row(y)[x] = opaque(255, 255, 255);
  }
  // The lower fifth of the image, left half.
  strokeNormalizedRects(bitmap, {NormalizedRect{0.1, 0.0, 0.5, 0.2}});
  auto marked = [&](int x, int y) { return green(bitmap.row(y)[x]) < 128; };
  EXPECT_TRUE(marked(30, 80));   // top edge at y = 80 from the top
  EXPECT_TRUE(marked(10, 90));   // left edge
  EXPECT_TRUE(marked(60, 90));   // right edge
  EXPECT_FALSE(marked(30, 20));  // nothing in the upper part
  EXPECT_FALSE(marked(30, 90));  // inside stays untouched
}

}  // namespace
}  // namespace FocusedWindowOCRService
