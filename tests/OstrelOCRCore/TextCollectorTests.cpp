#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OCRTextCollector.h"
#include "RecognitionRegions.h"
#include "TextFolding.h"

using namespace FocusedWindowOCRService;

namespace {

RecognizedTextObservation observation(std::string text, NormalizedRect box) {
  return RecognizedTextObservation{.boundingBox = box, .topCandidates = {std::move(text)}};
}

// The single-region plan of a 1000 x 1000 capture.
const OCRRegion wholeImage{{0, 0, 1000, 1000}, 1.0};

std::string joined(const OCRTextCollector& collector) {
  std::string text;
  for (const std::string& line : collector.lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void expectRectNear(const std::optional<NormalizedRect>& actual, const NormalizedRect& expected,
                    const std::string& what = {}) {
  ASSERT_TRUE(actual) << what;
  EXPECT_NEAR(actual->x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual->y, expected.y, 1e-9) << what;
  EXPECT_NEAR(actual->width, expected.width, 1e-9) << what;
  EXPECT_NEAR(actual->height, expected.height, 1e-9) << what;
}

// Makes `locale` ICU's default for the scope.
class DefaultLocale {
 public:
  explicit DefaultLocale(const char* locale) : previous_(uloc_getDefault()) { set(locale); }
  ~DefaultLocale() { set(previous_.c_str()); }

 private:
  static void set(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(locale, &status);
  }
  std::string previous_;
};

}  // namespace

TEST(TextCollector, ObservationsAreReadInRowsThatFollowTheLinesOwnHeights) {
  // Lines 0.05 high: centres 0.02 apart share a row (read left to right), 0.03 apart do not.
  const double h = 0.05;
  OCRTextCollector collector;
  collector.append(
      {
          observation("row2-right", {0.6, 0.5, 0.1, h}),
          observation("row3", {0.0, 0.47, 0.1, h}),
          observation("row2-left", {0.1, 0.52, 0.1, h}),
          observation("row1", {0.9, 0.8, 0.05, h}),
          observation("row2-tie-a", {0.3, 0.5, 0.1, h}),
          observation("row2-tie-b", {0.3, 0.5, 0.1, h}),
          observation("nowhere", {0.3, std::numeric_limits<double>::quiet_NaN(), 0.1, h}),
          // A heading beside smaller text whose centre lies within the heading's height.
          observation("caption", {0.5, 0.31, 0.2, 0.02}),
          observation("Heading", {0.1, 0.28, 0.3, 0.08}),
          // A tall figure opens its row; the short labels to its left have their centres within
          // its height, but it is not within theirs: each label is a row of its own, below it.
          observation("label-a", {0.1, 0.085, 0.2, 0.02}),
          observation("label-b", {0.1, 0.055, 0.2, 0.02}),
          observation("42 %", {0.5, 0.05, 0.3, 0.12}),
      },
      wholeImage, 1000, 1000);
  EXPECT_EQ(collector.lines,
            (std::vector<std::string>{"row1", "row2-left", "row2-tie-a", "row2-tie-b", "row2-right",
                                      "row3", "Heading", "caption", "42 %", "label-a", "label-b",
                                      "nowhere"}));
}

TEST(TextCollector, ATallRegionKeepsTheOrderOfItsManyLines) {
  // 68 terminal lines in one region: each line is 1/80 of the region high and the next one
  // starts 1/72 lower, with ragged left edges. Neighbours are closer than 0.015 of the region,
  // yet each line is its own row.
  std::vector<RecognizedTextObservation> observations;
  for (int line = 0; line < 68; ++line) {
    const double top = 1.0 - line / 72.0;
    observations.push_back(observation("line " + std::to_string(line),
                                       {0.01 * ((line * 7) % 5), top - 1.0 / 80, 0.5, 1.0 / 80}));
  }
  std::reverse(observations.begin(), observations.end());
  OCRTextCollector collector;
  collector.append(observations, wholeImage, 1000, 1000);
  ASSERT_EQ(collector.lines.size(), 68u);
  for (int line = 0; line < 68; ++line)
    EXPECT_EQ(collector.lines[line], "line " + std::to_string(line));
}

TEST(TextCollector, WalkStopsAtAnObservationWithoutCandidatesAndAfterFourThousand) {
  OCRTextCollector collector;
  std::vector<RecognizedTextObservation> observations = {
      observation("first", {0.1, 0.9, 0.2, 0.05}),
      RecognizedTextObservation{.boundingBox = {0.1, 0.5, 0.2, 0.05}, .topCandidates = {}},
      observation("never read", {0.1, 0.1, 0.2, 0.05}),
  };
  collector.append(observations, wholeImage, 1000, 1000);
  EXPECT_EQ(collector.lines, std::vector<std::string>{"first"});

  // White-space lines cost nothing, so only the observation limit keeps the last one out.
  OCRTextCollector limited;
  std::vector<RecognizedTextObservation> many(4000, observation(" ", {0.1, 0.5, 0.2, 0.05}));
  many.push_back(observation("4001st", {0.1, 0.5, 0.2, 0.05}));
  limited.append(many, wholeImage, 1000, 1000);
  EXPECT_TRUE(limited.lines.empty());
  many.erase(many.begin());
  limited.append(many, wholeImage, 1000, 1000);
  EXPECT_EQ(limited.lines, std::vector<std::string>{"4001st"});
}

TEST(TextCollector, WhiteSpaceIsCollapsedAndBlankLinesCostNothing) {
  struct Case {
    std::string raw, expected;
  };
  const std::vector<Case> cases = {
      {"  Hello\t\tworld  ", "Hello world"},
      {"one\ntwo\r\nthree", "one two three"},
      {"no\u00A0break\u2003em\u3000ideographic\u2028line\u0085next",
       "no break em ideographic line next"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(collapsedWhiteSpace(c.raw), c.expected) << c.raw;

  OCRTextCollector collector;
  collector.append(" \t\n\u00A0 ", std::nullopt);
  collector.append("", NormalizedRect{0.1, 0.1, 0.1, 0.1});
  EXPECT_TRUE(collector.lines.empty());
  EXPECT_TRUE(collector.unlocatedKeys.empty());
  EXPECT_EQ(collector.remainingCharacters, maxCharacters);

  collector.append("\t  spaced \n  out  ", std::nullopt);
  EXPECT_EQ(collector.lines, std::vector<std::string>{"spaced out"});
  EXPECT_EQ(collector.remainingCharacters, maxCharacters - 10);
}

TEST(TextCollector, CaseAndAccentsShareOneKey) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"Café", "cafe", true},
      {"CAFÉ", "café", true},
      {"Cafe\u0301", "CAFÉ", true},  // decomposed accent
      {"Straße", "STRASSE", true},
      {"İstanbul", "istanbul", true},
      {"naïve résumé", "NAIVE RESUME", true},
      {"cafe", "cafes", false},
      {"ı", "i", false},  // dotless i is its own letter, not a marked i
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldedForComparison(c.a) == foldedForComparison(c.b), c.same) << c.a << " / " << c.b;
  }

  OCRTextCollector collector;
  for (const char* line : {"Résumé", "resume", "RESUME", "résumé"}) {
    collector.append(line, std::nullopt);
  }
  EXPECT_EQ(collector.lines, std::vector<std::string>{"Résumé"});
}

TEST(TextCollector, TurkishLocaleFoldsDottedAndDotlessI) {
  const DefaultLocale turkish("tr_TR");
  EXPECT_EQ(foldedForComparison("İSTANBUL"), foldedForComparison("istanbul"));
  EXPECT_EQ(foldedForComparison("I\u0307STANBUL"), foldedForComparison("istanbul"));
  EXPECT_EQ(foldedForComparison("ISPARTA"), foldedForComparison("ısparta"));
  EXPECT_NE(foldedForComparison("ISPARTA"), foldedForComparison("isparta"));
}

TEST(TextCollector, LocatedDuplicatesNeedOverlapOrNearbyCentres) {
  // Dyadic fractions keep the overlap ratios exact.
  const NormalizedRect first{0.125, 0.5, 0.5, 0.125};
  struct Case {
    const char* what;
    std::string text;
    NormalizedRect rect;
    bool duplicate;
  };
  const std::vector<Case> cases = {
      {"same box", "Total", first, true},
      {"other case and accent", "TÓTAL", first, true},
      {"three quarters overlap", "Total", {0.25, 0.5, 0.5, 0.125}, true},
      {"half of the smaller box", "Total", {0.375, 0.5, 0.5, 0.125}, true},
      {"small box inside", "Total", {0.3, 0.55, 0.02, 0.02}, true},
      {"below half", "Total", {0.38, 0.5, 0.5, 0.125}, false},
      {"far away", "Total", {0.125, 0.1, 0.5, 0.125}, false},
      {"other text same place", "Subtotal", first, false},
  };
  for (const Case& c : cases) {
    OCRTextCollector collector;
    collector.append("Total", first);
    collector.append(c.text, c.rect);
    EXPECT_EQ(collector.lines.size(), c.duplicate ? 1u : 2u) << c.what;
    expectRectNear(collector.lineRects.front(), first, c.what);  // the first one found wins
  }

  // Boxes too small to overlap by half still match when their centres nearly coincide.
  OCRTextCollector tiny;
  tiny.append("x", NormalizedRect{0.5, 0.5, 0.004, 0.004});
  tiny.append("x", NormalizedRect{0.506, 0.5, 0.004, 0.004});  // centres 0.006 apart
  tiny.append("x", NormalizedRect{0.5, 0.5, 0.0, 0.0});        // no area, same centre region
  tiny.append("x", NormalizedRect{0.5, 0.515, 0.004, 0.004});  // 0.015 apart
  EXPECT_EQ(tiny.lines.size(), 2u);
  EXPECT_EQ(tiny.locatedRectsByKey.at("x").size(), 2u);
}

TEST(TextCollector, LinesWithAndWithoutRectanglesNeverDedupeEachOther) {
  OCRTextCollector collector;
  collector.append("Menu", std::nullopt);
  collector.append("menu", std::nullopt);
  collector.append("Menu", NormalizedRect{0.1, 0.9, 0.1, 0.05});
  EXPECT_EQ(collector.lines, (std::vector<std::string>{"Menu", "Menu"}));
  EXPECT_FALSE(collector.lineRects[0]);
  EXPECT_TRUE(collector.lineRects[1]);
}

TEST(TextCollector, UnusableBoxesGiveLinesWithoutRectangles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    NormalizedRect box;
    std::int64_t width, height;
  };
  const std::vector<Case> cases = {
      {"zero width", {0.1, 0.1, 0, 0.1}, 1000, 1000},
      {"zero height", {0.1, 0.1, 0.1, 0}, 1000, 1000},
      {"negative width", {0.1, 0.1, -0.1, 0.1}, 1000, 1000},
      {"not a number", {nan, 0.1, 0.1, 0.1}, 1000, 1000},
      {"infinite", {0.1, 0.1, infinity, 0.1}, 1000, 1000},
      {"outside the image", {1.5, 0.1, 0.2, 0.1}, 1000, 1000},
      {"image without width", {0.1, 0.1, 0.1, 0.1}, 0, 1000},
      {"image without height", {0.1, 0.1, 0.1, 0.1}, 1000, 0},
  };
  for (const Case& c : cases) {
    OCRTextCollector collector;
    collector.append({observation("line", c.box)}, wholeImage, c.width, c.height);
    ASSERT_EQ(collector.lines.size(), 1u) << c.what;
    EXPECT_FALSE(collector.lineRects[0]) << c.what;
    EXPECT_EQ(collector.unlocatedKeys.count("line"), 1u) << c.what;
  }
}

TEST(TextCollector, BoxesMapIntoTheWholeImageWithTheOriginAtTheBottom) {
  // The single region keeps the box, clipped to the unit square.
  OCRTextCollector single;
  single.append({observation("edge", {0.9, 0.95, 0.2, 0.1})}, wholeImage, 1000, 1000);
  expectRectNear(single.lineRects.at(0), {0.9, 0.95, 0.1, 0.05});

  // A whole quadrant's box covers that quadrant of the image.
  const auto quadrants = fallbackQuadrantRegions(100, 100);
  ASSERT_EQ(quadrants.size(), 4u);
  const std::vector<NormalizedRect> expected = {
      {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}};
  for (std::size_t i = 0; i < quadrants.size(); ++i) {
    OCRTextCollector collector;
    collector.append({observation("q", {0, 0, 1, 1})}, quadrants[i], 100, 100);
    expectRectNear(collector.lineRects.at(0), expected[i], "quadrant " + std::to_string(i));
  }
}

TEST(TextCollector, LineInTheOverlapOfTwoTilesIsKeptOnce) {
  // 1000 x 3400: two tiles stacked, rows 0-1800 and 1600-3400 from the top.
  const auto plan = recognitionRegions(1000, 3400, 2.0);
  ASSERT_EQ(plan.size(), 2u);
  ASSERT_EQ(plan[1].sourceRect, (PixelRect{0, 1600, 1000, 1800}));

  // A line on pixel rows 1650-1700 from the top, columns 100-500. Each tile reports it relative
  // to its own bitmap, origin at the bottom.
  const NormalizedRect inUpperTile{0.1, 100.0 / 1800, 0.4, 50.0 / 1800};
  const NormalizedRect inLowerTile{0.1, 1700.0 / 1800, 0.4, 50.0 / 1800};
  OCRTextCollector collector;
  collector.append(
      {observation("Overlap line", inUpperTile), observation("Top", {0.1, 0.9, 0.2, 0.02})},
      plan[0], 1000, 3400);
  collector.append(
      {observation("Overlap line", inLowerTile), observation("Bottom", {0.1, 0.1, 0.2, 0.02})},
      plan[1], 1000, 3400);

  EXPECT_EQ(collector.lines, (std::vector<std::string>{"Top", "Overlap line", "Bottom"}));
  // Rows 1650-1700 from the top are 1700-1750 from the bottom.
  expectRectNear(collector.lineRects.at(1), {0.1, 1700.0 / 3400, 0.4, 50.0 / 3400});
  // The upper tile's top line sits near the top of the image, the lower tile's bottom line
  // near its bottom.
  EXPECT_GT(collector.lineRects.at(0)->y, 0.9);
  EXPECT_LT(collector.lineRects.at(2)->y, 0.1);
}

TEST(TextCollector, BudgetCutsLinesAndCountsTheSeparator) {
  {
    // A single line may take the whole budget: the first line has no separator.
    OCRTextCollector collector;
    collector.append(std::string(maxCharacters + 5, 'a'), std::nullopt);
    EXPECT_EQ(collector.lines.at(0).size(), static_cast<std::size_t>(maxCharacters));
    EXPECT_EQ(collector.remainingCharacters, 0);
    collector.append("more", std::nullopt);
    EXPECT_EQ(collector.lines.size(), 1u);
  }
  {
    // 10 left with lines present: a 20-character line keeps 9, and the text is full.
    OCRTextCollector collector;
    collector.append(std::string(maxCharacters - 10, 'a'), std::nullopt);
    EXPECT_EQ(collector.remainingCharacters, 10);
    collector.append("abcdefghijklmnopqrst", std::nullopt);
    EXPECT_EQ(collector.lines.at(1), "abcdefghi");
    EXPECT_EQ(collector.remainingCharacters, 0);
    EXPECT_EQ(static_cast<std::int64_t>(joined(collector).size()), maxCharacters);
  }
  {
    // 1 left with lines present: only the separator would fit, so the line is refused.
    OCRTextCollector collector;
    collector.append(std::string(maxCharacters - 1, 'a'), std::nullopt);
    collector.append("b", std::nullopt);
    EXPECT_EQ(collector.lines.size(), 1u);
    EXPECT_EQ(collector.remainingCharacters, 0);
  }
  {
    // Observations stop being read once the budget is spent.
    OCRTextCollector collector;
    collector.remainingCharacters = 7;
    collector.append(
        {observation("first", {0.1, 0.9, 0.2, 0.05}), observation("second", {0.1, 0.5, 0.2, 0.05}),
         observation("third", {0.1, 0.1, 0.2, 0.05})},
        wholeImage, 1000, 1000);
    EXPECT_EQ(collector.lines, (std::vector<std::string>{"first", "s"}));
    EXPECT_EQ(collector.remainingCharacters, 0);
  }
}

TEST(TextCollector, CharactersAreGraphemeClusters) {
  const std::string thumbsUpMedium = "\U0001F44D\U0001F3FD";
  const std::string germanFlag = "\U0001F1E9\U0001F1EA";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string eAcute = "e\u0301";
  struct Case {
    std::string text;
    std::int64_t count;
  };
  const std::vector<Case> cases = {
      {"", 0},     {"abc", 3},  {thumbsUpMedium, 1}, {germanFlag + germanFlag, 2},
      {family, 1}, {eAcute, 1}, {"\r\n", 1},         {"한국어", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;

  const std::string line = "ab" + thumbsUpMedium + germanFlag + family + eAcute + "z";
  struct Cut {
    std::int64_t budget;
    std::string kept;
  };
  const std::vector<Cut> cuts = {
      {2, "ab"},
      {3, "ab" + thumbsUpMedium},
      {4, "ab" + thumbsUpMedium + germanFlag},
      {5, "ab" + thumbsUpMedium + germanFlag + family},
      {6, "ab" + thumbsUpMedium + germanFlag + family + eAcute},
      {7, line},
      {100, line},
  };
  for (const Cut& cut : cuts) {
    OCRTextCollector collector;
    collector.remainingCharacters = cut.budget;
    collector.append(line, std::nullopt);
    ASSERT_EQ(collector.lines.size(), 1u) << cut.budget;
    EXPECT_EQ(collector.lines[0], cut.kept) << cut.budget;
    EXPECT_EQ(collector.remainingCharacters, cut.budget - graphemeCount(cut.kept)) << cut.budget;
  }
}
