/*
 * Checks the geometry that cuts a captured image into regions for recognition and renders each
 * one. tileOrigins places tiles along one side, recognitionRegions combines both sides and chooses
 * a scale, and fallbackQuadrantRegions splits the image in up to four parts. Their regions are
 * compared as pixel rectangles counted from the top left. The render tests then turn a region into
 * a bitmap and check its size, its pixels and the inputs that must give nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "RecognitionRegions.h"

using namespace FocusedWindowOCRService;

namespace {

struct ExpectedRegion {
  double x, y, width, height, scale;
};

std::string describe(const OCRRegion& region) {
  const PixelRect& r = region.sourceRect;
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         ", " + std::to_string(r.height) + ") x" + std::to_string(region.renderScale);
}

void expectRegions(const std::vector<OCRRegion>& actual,
                   const std::vector<ExpectedRegion>& expected, const std::string& what) {
  // A fatal check, because the loop below indexes actual by the length of expected.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PixelRect& r = actual[i].sourceRect;
    const ExpectedRegion& e = expected[i];
    EXPECT_EQ(r, (PixelRect{e.x, e.y, e.width, e.height}))
        << what << " region " << i << ": " << describe(actual[i]);
    // The tables give scales to five decimals, so they are compared with a tolerance; rectangles
    // must match exactly.
    EXPECT_NEAR(actual[i].renderScale, e.scale, 1e-4) << what << " region " << i;
  }
}

// Opaque pixels that encode their own position, so a cut-out shows where it came from.
Bitmap positionCodedImage(int width, int height) {
  // The pixel at x 5, y 3 becomes 0xFF000305. Codes are distinct only up to a width of 256, since
  // a larger x runs into the bits of y; the 1200 pixel wide image below is therefore used for
  // sizes alone.
  Bitmap image = *Bitmap::make(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.row(y)[x] =
          0xFF000000u | (static_cast<std::uint32_t>(y) << 8) | static_cast<std::uint32_t>(x);
    }
  }
  return image;
}

}  // namespace

TEST(RecognitionRegions, TileOriginsEndExactlyAtTheEdge) {
  struct Case {
    std::int64_t length;
    std::vector<std::int64_t> origins;
  };
  // Tiles are 1800 long and start 1620 apart, so neighbours share 180 pixels. The last one is
  // pulled back to end at the edge: for 5000 the third would start at 3240 and end at 5040, so it
  // starts at 3200. At 5040 it fits exactly. A length up to 1800 gives the single origin 0.
  const std::vector<Case> cases = {
      {0, {0}},
      {1800, {0}},
      {1801, {0, 1}},
      {3000, {0, 1200}},
      {3420, {0, 1620}},
      {5000, {0, 1620, 3200}},
      {5040, {0, 1620, 3240}},
      {20000, {0, 1620, 3240, 4860, 6480, 8100, 9720, 11340, 12960, 14580, 16200, 17820, 18200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tileOrigins(c.length), c.origins) << "length " << c.length;
  }
}

TEST(RecognitionRegions, PlanTable) {
  struct Case {
    std::int64_t width, height;
    double pointPixelScale;
    std::vector<ExpectedRegion> regions;
  };
  // Tile scales at low density stop at 1.6 and fall for larger tiles: 1.50231 squared times 1800 x
  // 1600, and 1.41639 squared times 1800 x 1800, both come to about 6.5 million rendered pixels.
  // At density 2.0 these tiles get 1.15.
  const std::vector<Case> cases = {
      // Small enough for one region: enlarged only for low-density captures.
      {100, 100, 1.0, {{0, 0, 100, 100, 1.25}}},
      {100, 100, 1.49, {{0, 0, 100, 100, 1.25}}},
      {100, 100, 1.5, {{0, 0, 100, 100, 1.0}}},
      {3200, 937, 1.0, {{0, 0, 3200, 937, 1.25}}},
      {3200, 937, 2.0, {{0, 0, 3200, 937, 1.0}}},
      // A side above 3200 tiles.
      {3201, 100, 1.0, {{0, 0, 1800, 100, 1.6}, {1401, 0, 1800, 100, 1.6}}},
      {3201, 100, 2.0, {{0, 0, 1800, 100, 1.15}, {1401, 0, 1800, 100, 1.15}}},
      // Exactly 3,000,000 pixels is still one region; one pixel column more tiles.
      {2000, 1500, 1.0, {{0, 0, 2000, 1500, 1.25}}},
      {2000, 1500, 2.0, {{0, 0, 2000, 1500, 1.0}}},
      {2001, 1500, 2.0, {{0, 0, 1800, 1500, 1.15}, {201, 0, 1800, 1500, 1.15}}},
      // The area alone tiles.
      {2000, 1600, 1.0, {{0, 0, 1800, 1600, 1.50231}, {200, 0, 1800, 1600, 1.50231}}},
      {2000, 1600, 2.0, {{0, 0, 1800, 1600, 1.15}, {200, 0, 1800, 1600, 1.15}}},
      // Tiled by area, yet a single tile with the tile cap.
      {1800, 1800, 1.0, {{0, 0, 1800, 1800, 1.41639}}},
      {1800, 1800, 2.0, {{0, 0, 1800, 1800, 1.15}}},
      // Row-major; the last row and column end at the edges.
      {3420,
       3000,
       2.0,
       {{0, 0, 1800, 1800, 1.15},
        {1620, 0, 1800, 1800, 1.15},
        {0, 1200, 1800, 1800, 1.15},
        {1620, 1200, 1800, 1800, 1.15}}},
      {0, 100, 1.0, {}},
      {100, 0, 1.0, {}},
      {-5, 100, 1.0, {}},
      {100, -5, 2.0, {}},
  };
  for (const Case& c : cases) {
    expectRegions(recognitionRegions(c.width, c.height, c.pointPixelScale), c.regions,
                  std::to_string(c.width) + "x" + std::to_string(c.height) + " @" +
                      std::to_string(c.pointPixelScale));
  }
}

TEST(RecognitionRegions, PlanStopsAtSixteenTiles) {
  // A side of 20000 has 13 origins, so the full grid would be 169 tiles. The limit keeps the first
  // 16 in row order: 13 from the top row and 3 from the second.
  const auto plan = recognitionRegions(20000, 20000, 1.0);
  ASSERT_EQ(plan.size(), 16u);
  // The whole top row (13 tiles, the last one ending at the right edge)...
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(plan[i].sourceRect, (PixelRect{1620.0 * i, 0, 1800, 1800})) << i;
  }
  EXPECT_EQ(plan[12].sourceRect, (PixelRect{18200, 0, 1800, 1800}));
  // ...then the first three of the second row.
  EXPECT_EQ(plan[13].sourceRect, (PixelRect{0, 1620, 1800, 1800}));
  EXPECT_EQ(plan[14].sourceRect, (PixelRect{1620, 1620, 1800, 1800}));
  EXPECT_EQ(plan[15].sourceRect, (PixelRect{3240, 1620, 1800, 1800}));
  for (const OCRRegion& region : plan) EXPECT_NEAR(region.renderScale, 1.41639, 1e-4);
}

TEST(RecognitionRegions, HugeSidesPlanOnlyTheFirstTiles) {
  // Multiplying two such sides overflows 64 bits, and one side alone has room for more than 10^15
  // tiles. The plan has to come out right without computing that product in integers or listing
  // all origins.
  constexpr auto huge = std::numeric_limits<std::int64_t>::max();
  const auto wide = recognitionRegions(huge, 10, 1.0);
  ASSERT_EQ(wide.size(), 16u);
  EXPECT_EQ(wide[15].sourceRect, (PixelRect{1620.0 * 15, 0, 1800, 10}));

  const auto both = recognitionRegions(huge, huge, 2.0);
  ASSERT_EQ(both.size(), 16u);
  EXPECT_EQ(both[15].sourceRect, (PixelRect{1620.0 * 15, 0, 1800, 1800}));
}

TEST(RecognitionRegions, QuadrantTable) {
  struct Case {
    std::int64_t width, height;
    std::vector<ExpectedRegion> regions;
  };
  // An odd side gives its extra pixel to the first half, so 3 splits into 2 and 1. A side of 1
  // leaves the second half empty, and empty parts are dropped: 2 x 1 gives two regions and 1 x 1
  // gives one.
  const std::vector<Case> cases = {
      {1, 1, {{0, 0, 1, 1, 1.25}}},
      {3, 3, {{0, 0, 2, 2, 1.25}, {2, 0, 1, 2, 1.25}, {0, 2, 2, 1, 1.25}, {2, 2, 1, 1, 1.25}}},
      {2, 1, {{0, 0, 1, 1, 1.25}, {1, 0, 1, 1, 1.25}}},
      {1, 3, {{0, 0, 1, 2, 1.25}, {0, 2, 1, 1, 1.25}}},
      {4000,
       3000,
       {{0, 0, 2000, 1500, 1.25},
        {2000, 0, 2000, 1500, 1.25},
        {0, 1500, 2000, 1500, 1.25},
        {2000, 1500, 2000, 1500, 1.25}}},
      {0, 5, {}},
      {5, 0, {}},
      {-3, -3, {}},
  };
  for (const Case& c : cases) {
    expectRegions(fallbackQuadrantRegions(c.width, c.height), c.regions,
                  std::to_string(c.width) + "x" + std::to_string(c.height));
  }
}

TEST(RecognitionRegions, RenderSizesRoundHalvesAwayFromZero) {
  const Bitmap image = positionCodedImage(1200, 20);
  struct Case {
    PixelRect source;
    double scale;
    int width, height;
  };
  // The source is widened to whole pixels before it is cut. From x -0.5 to 2.5 becomes -1 to 3,
  // and the image leaves 0 to 3, width 3; from y 0.2 to 3.2 becomes 0 to 4, height 4. Near the
  // right edge, 1190.5 goes down to 1190, leaving 10 columns of 1200.
  const std::vector<Case> cases = {
      {{0, 0, 2, 4}, 1.25, 3, 5},          // 2.5 rounds up
      {{0, 0, 1001, 20}, 1.25, 1251, 25},  // 1251.25 rounds down
      {{10, 2, 7, 3}, 1.0, 7, 3},
      {{0, 0, 1, 1}, 1.6, 2, 2},
      // Rounded outward, then cut to the image.
      {{-0.5, 0.2, 3, 3}, 1.0, 3, 4},
      {{1190.5, 15, 100, 100}, 1.0, 10, 5},
  };
  for (const Case& c : cases) {
    auto rendered = render(image, OCRRegion{c.source, c.scale});
    ASSERT_TRUE(rendered) << c.source.x << "," << c.source.y;
    EXPECT_EQ(rendered->width(), c.width) << c.source.x << "," << c.source.y;
    EXPECT_EQ(rendered->height(), c.height) << c.source.x << "," << c.source.y;
  }
}

TEST(RecognitionRegions, RenderAtScaleOneCopiesTheRegionCountedFromTheTop) {
  const Bitmap image = positionCodedImage(16, 12);
  // Different offsets, 5 across and 3 down, make swapped axes or rows counted from the bottom show
  // up as wrong pixels.
  auto rendered = render(image, OCRRegion{{5, 3, 4, 2}, 1.0});
  ASSERT_TRUE(rendered);
  ASSERT_EQ(rendered->width(), 4);
  ASSERT_EQ(rendered->height(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(rendered->row(y)[x], image.row(y + 3)[x + 5]) << x << "," << y;
    }
  }
}

TEST(RecognitionRegions, RenderGivesNothingOutsideTheImageOrForAnImpossibleSize) {
  const Bitmap image = positionCodedImage(10, 10);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Right and bottom edges are exclusive, so x 10 already lies outside a 10 pixel wide image, and
  // the box from -6 ends at -1.
  const std::vector<OCRRegion> regions = {
      {{10, 0, 5, 5}, 1.0},                             // right of the image
      {{-6, -6, 5, 5}, 1.0},                            // above and left
      {{3, 3, 0, 4}, 1.0},                              // empty
      {{nan, 0, 4, 4}, 1.0},                            // not a number
      {{0, 0, infinity, 4}, 1.0}, {{0, 0, 4, 4}, 1e9},  // far beyond any bitmap
      {{0, 0, 4, 4}, nan},
  };
  for (const OCRRegion& region : regions) {
    EXPECT_FALSE(render(image, region)) << describe(region);
  }
}
