// Which dark shapes of a light page are panels to turn light on dark, on drawn pixel shapes.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <vector>

#include "InkComponents.h"
#include "PanelPolarity.h"

namespace {

using ostrel::ocr::tesseract::findInk;
using ostrel::ocr::tesseract::flipDarkPanels;
using ostrel::ocr::tesseract::PixPtr;

struct Rect {
  int x, y, width, height;
};

// A white page with black rectangles, then white ones (the letters' counters) on top.
PixPtr drawn(const std::vector<Rect>& black, const std::vector<Rect>& white) {
  PixPtr pix(pixCreate(240, 100, 8));
  pixSetAll(pix.get());
  for (const auto& [rects, value] : {std::pair{&black, 0}, std::pair{&white, 255}}) {
    for (const Rect& r : *rects) {
      BOX* box = boxCreate(r.x, r.y, r.width, r.height);
      pixSetInRectArbitrary(pix.get(), box, value);
      boxDestroy(&box);
    }
  }
  return pix;
}

TEST(PanelPolarity, OnlyAShapeThatSpansItsBoxBothWaysIsAPanel) {
  // Letters 20 px high. Each shape is 200 x 60 with five counters, dark enough to be a panel
  // by its cover; only its rows and columns tell.
  constexpr double glyphHeight = 20;
  std::vector<Rect> counters;
  for (int i = 0; i < 5; ++i) counters.push_back({32 + 40 * i, 38, 10, 16});
  struct Case {
    const char* name;
    std::vector<Rect> black;
    std::size_t flipped;
  };
  std::vector<Case> cases;
  // A filled button holding a word.
  cases.push_back({"button", {{20, 20, 200, 60}}, 1});
  // Heavy letters standing on an underline that runs across the whole word, a short one
  // hanging below it: no column reaches from the top to the bottom.
  Case underlined{"underlined heavy word", {{20, 60, 200, 6}, {60, 66, 35, 14}}, 0};
  for (int i = 0; i < 5; ++i)
    underlined.black.push_back(i == 1 ? Rect{60, 32, 35, 28} : Rect{20 + 40 * i, 20, 35, 40});
  cases.push_back(underlined);
  // Heavy letters joined at different heights, one of them tall: a column reaches from top to
  // bottom, but the gaps between the letters break every row.
  Case bold{"heavy word with a tall letter", {}, 0};
  for (int i = 0; i < 5; ++i)
    bold.black.push_back(i == 2 ? Rect{20 + 40 * i, 20, 30, 60} : Rect{20 + 40 * i, 24, 30, 52});
  for (int i = 0; i < 4; ++i) bold.black.push_back({50 + 40 * i, 28 + 12 * i, 10, 5});
  cases.push_back(bold);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixPtr page = drawn(c.black, counters);
    const auto ink = findInk(page.get());
    ASSERT_TRUE(ink.has_value());
    ASSERT_EQ(ink->boxes.size(), 1u) << "one dark component";
    EXPECT_EQ(flipDarkPanels(page.get(), *ink, glyphHeight).size(), c.flipped);
  }
}

}  // namespace
