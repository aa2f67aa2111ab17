/*
 * Checks the steps that turn text read from overlapping image tiles back into single lines.
 * ownAreas gives each region its own part of the image, ownedFragments keeps the text of a region
 * that belongs to that part, and joinedAcrossSeams reunites lines cut at a border. Each test feeds
 * one step directly, without a recogniser. Boxes come in normalised with a bottom-left origin, are
 * handled as image pixels with a top-left origin, and go out normalised again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "RecognitionRegions.h"
#include "TileStitching.h"

using namespace FocusedWindowOCRService;

namespace {

std::vector<PixelRect> sourceRects(const std::vector<OCRRegion>& plan) {
  std::vector<PixelRect> rects;
  for (const OCRRegion& region : plan) rects.push_back(region.sourceRect);
  return rects;
}

}  // namespace

// Two 1800 px wide tiles at x = 0 and 200 overlap from 200 to 1800, so the border falls at 1000.
// In the row of three, the last tile starts at 3200 and the one before ends at 3420, which puts
// their border at 3310 and leaves parts of unequal width.
TEST(TileStitching, EachOverlapIsSplitAtItsMiddle) {
  struct Case {
    const char* name;
    std::vector<PixelRect> regions;
    std::vector<PixelRect> areas;
  };
  const Case cases[] = {
      {"two tiles side by side (2000 x 1600)",
       sourceRects(recognitionRegions(2000, 1600, 1.0)),
       {{0, 0, 1000, 1600}, {1000, 0, 1000, 1600}}},
      {"three in a row, the last one shifted to the edge (5000 x 900)",
       sourceRects(recognitionRegions(5000, 900, 2.0)),
       {{0, 0, 1710, 900}, {1710, 0, 1600, 900}, {3310, 0, 1690, 900}}},
      {"a grid of four (3420 x 3420)",
       sourceRects(recognitionRegions(3420, 3420, 1.0)),
       {{0, 0, 1710, 1710},
        {1710, 0, 1710, 1710},
        {0, 1710, 1710, 1710},
        {1710, 1710, 1710, 1710}}},
      {"quadrants overlap nothing", sourceRects(fallbackQuadrantRegions(3, 3)),
       sourceRects(fallbackQuadrantRegions(3, 3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ownAreas(c.regions), c.areas);
  }
}

TEST(TileStitching, ARegionKeepsTheWordsCentredInItsOwnPart) {
  // Region x = 200..2000 of a 2000 x 1000 image, owning x >= 1000. Boxes are normalised to the
  // region with the origin at its bottom-left.
  const PixelRect region{200, 0, 1800, 1000};
  const PixelRect own{1000, 0, 1000, 1000};
  auto at = [&](double left, double right) {
    return NormalizedRect{(left - 200) / 1800, 0.5, (right - left) / 1800, 0.03};
  };
  // A box with a NaN coordinate has no centre to test against the region's part.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<RecognizedTextObservation> lines = {
      {at(900, 1200), {"left right"}, {{at(900, 990), "left"}, {at(1000, 1200), "right"}}},
      {at(300, 500), {"elsewhere"}, {}},
      {at(1500, 1700), {"whole"}, {}},
      {{nan, 0.5, 0.1, 0.1}, {"somewhere"}, {}},
  };
  // "left" is centred at 945 and goes, while "right" at 1100 stays. Lines without word boxes are
  // judged whole: "elsewhere" at 400 goes, "whole" at 1600 stays. Text that cannot be placed is
  // kept without a box rather than lost.
  const std::vector<LineFragment> kept = ownedFragments(lines, region, own, 1);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].text, "right");
  ASSERT_TRUE(kept[0].box.has_value());
  EXPECT_NEAR(kept[0].box->x, 1000, 1e-9);
  EXPECT_NEAR(kept[0].box->width, 200, 1e-9);
  // The box's top edge is at 0.5 + 0.03 from the bottom, so in pixels from the top it is (1 -
  // 0.53) * 1000 = 470.
  EXPECT_NEAR(kept[0].box->y, 470, 1e-9);
  EXPECT_EQ(kept[1].text, "whole");
  EXPECT_EQ(kept[2].text, "somewhere");
  EXPECT_FALSE(kept[2].box.has_value());
}

// The joined pieces end at 996 and start at 1004, an 8 px gap between 20 px high boxes. "far
// column" shares the row but starts 304 px further on, and "next row" starts close by but 40 px
// lower.
TEST(TileStitching, OnlyNeighbouringPiecesOfOneRowWithAWordSpaceBetweenAreJoined) {
  const std::vector<PixelRect> areas = {{0, 0, 1000, 1000}, {1000, 0, 1000, 1000}};
  const std::vector<LineFragment> fragments = {
      {"Name", PixelRect{100, 100, 80, 20}, 0},
      {"carried on", PixelRect{1004, 101, 120, 20}, 1},
      {"left half of", PixelRect{850, 100, 146, 20}, 0},
      {"far column", PixelRect{1300, 100, 120, 20}, 1},
      {"next row", PixelRect{1010, 140, 100, 20}, 1},
  };
  const auto lines = joinedAcrossSeams(fragments, areas, 2000, 1000);
  std::vector<std::string> texts;
  for (const auto& line : lines) texts.push_back(line.topCandidates.front());
  // The order of the returned lines is not part of this check.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Name", "far column", "left half of carried on",
                                             "next row"}));
  // The joined line spans both pieces; boxes are normalised with the origin at the bottom.
  const auto joined = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
    return line.topCandidates.front() == "left half of carried on";
  });
  ASSERT_NE(joined, lines.end());
  EXPECT_NEAR(joined->boundingBox.x, 850.0 / 2000, 1e-9);
  EXPECT_NEAR(joined->boundingBox.maxX(), 1124.0 / 2000, 1e-9);
  // The pieces span y = 100..120 and 101..121, so the union's lower edge is 121.
  EXPECT_NEAR(joined->boundingBox.y, 1 - 121.0 / 1000, 1e-9);
}
