#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Drawing.h"
#include "TemporaryHome.h"
#include "TesseractLinePieces.h"
#include "TesseractRecognizer.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {
namespace {

OCRResultOf<std::vector<RecognizedTextObservation>> readWhole(TextRecognizer& recognizer,
                                                              const TextRecognitionRequest& request,
                                                              const Bitmap& bitmap,
                                                              double pixelsPerPoint) {
  return recognizer.perform(request, {BitmapRegion::whole(bitmap), pixelsPerPoint}, {});
}

using ostrel::tesseract_backend::containOutsizedWords;
using ostrel::tesseract_backend::cutIntoPieces;
using ostrel::tesseract_backend::joinRowNeighbours;
using ostrel::tesseract_backend::LayoutLine;
using ostrel::tesseract_backend::LinePiece;
using ostrel::tesseract_backend::makeTesseractRecognizer;
using ostrel::tesseract_backend::PixelBox;
using ostrel::tesseract_backend::readingRectangle;

TextRecognitionRequest request(RecognitionLevel level, bool correction = true) {
  TextRecognitionRequest r;
  r.recognitionLevel = level;
  r.usesLanguageCorrection = correction;
  r.usesCPUOnly = level == RecognitionLevel::fast;
  return r;
}

// Several lines of black text on white; each entry is drawn like the prewarm line.
struct TextLine {
  std::string text;
  double x, yFromBottom, size;
};
Bitmap page(int width, int height, const std::vector<TextLine>& lines) {
  Bitmap combined = *drawTextImage(width, height, "", "Helvetica", 12, 0, 0);
  for (const TextLine& line : lines) {
    const Bitmap one =
        *drawTextImage(width, height, line.text, "Helvetica", line.size, line.x, line.yFromBottom);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        combined.row(y)[x] = std::min(combined.row(y)[x], one.row(y)[x]);
    }
  }
  return combined;
}

Bitmap inverted(Bitmap bitmap) {
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) bitmap.row(y)[x] = 0xff000000u | ~bitmap.row(y)[x];
  }
  return bitmap;
}

Bitmap enlarged(const Bitmap& bitmap, int factor) {
  return *cropAndScale(bitmap, {0, 0, double(bitmap.width()), double(bitmap.height())},
                       bitmap.width() * factor, bitmap.height() * factor, true);
}

TEST(TesseractRecognizerTests, readsThePrewarmLineWithABottomLeftBox) {
  const auto prewarm = drawTextImage(640, 384, "Ostrel clear text", "Helvetica", 36, 32, 192);
  ASSERT_TRUE(prewarm.has_value());
  auto recognizer = makeTesseractRecognizer();
  for (RecognitionLevel level : {RecognitionLevel::accurate, RecognitionLevel::fast}) {
    SCOPED_TRACE(level == RecognitionLevel::accurate ? "accurate" : "fast");
    const auto result = readWhole(*recognizer, request(level), *prewarm, 1.0);
    ASSERT_TRUE(result.has_value()) << result.error().domain << " " << result.error().code;
    ASSERT_EQ(result->size(), 1u);
    const RecognizedTextObservation& line = result->front();
    ASSERT_FALSE(line.topCandidates.empty());
    EXPECT_EQ(line.topCandidates.front(), "Ostrel clear text");
    // Ink from x = 34 to about 285 px, from the baseline (192 px up) to 26 px above it.
    EXPECT_NEAR(line.boundingBox.minX(), 34.0 / 640, 0.01);
    EXPECT_NEAR(line.boundingBox.maxX(), 285.0 / 640, 0.015);
    EXPECT_NEAR(line.boundingBox.minY(), 192.0 / 384, 0.01);
    EXPECT_NEAR(line.boundingBox.maxY(), 218.0 / 384, 0.01);
  }
}

TEST(TesseractRecognizerTests, linesComeBackWithBoxesOfTheGivenBitmapAtEveryDensity) {
  // A dark-theme page too: light text on black must read the same.
  const Bitmap base = page(
      700, 300,
      {{"Quarterly harvest summary", 20, 240, 22}, {"Seedlings ready for planting", 330, 40, 22}});
  struct Case {
    std::string name;
    Bitmap bitmap;
    double pixelsPerPoint;
  };
  std::vector<Case> cases;
  cases.push_back({"1x", base, 1.0});
  cases.push_back({"1x dark", inverted(base), 1.0});
  cases.push_back({"2x capture", enlarged(base, 2), 2.0});
  auto recognizer = makeTesseractRecognizer();
  for (RecognitionLevel level : {RecognitionLevel::accurate, RecognitionLevel::fast}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (level == RecognitionLevel::accurate ? " accurate" : " fast"));
      const auto result = readWhole(*recognizer, request(level), c.bitmap, c.pixelsPerPoint);
      ASSERT_TRUE(result.has_value());
      ASSERT_EQ(result->size(), 2u);
      auto upper = (*result)[0], lower = (*result)[1];
      if (upper.boundingBox.minY() < lower.boundingBox.minY()) std::swap(upper, lower);
      EXPECT_EQ(upper.topCandidates.front(), "Quarterly harvest summary");
      EXPECT_EQ(lower.topCandidates.front(), "Seedlings ready for planting");
      // The upper line's baseline is 240 of 300 px up; the lower one starts at x = 330 of 700.
      EXPECT_NEAR(upper.boundingBox.minY(), 240.0 / 300, 0.02);
      EXPECT_NEAR(upper.boundingBox.minX(), 21.0 / 700, 0.01);
      EXPECT_NEAR(lower.boundingBox.minX(), 331.0 / 700, 0.01);
      EXPECT_LT(lower.boundingBox.minY(), 40.0 / 300);  // "g" descends below the baseline
      EXPECT_LE(upper.boundingBox.maxY(), 1.0);
    }
  }
}

TEST(TesseractRecognizerTests, blankImageHasNoLinesAndCorrectionOffStillReads) {
  auto recognizer = makeTesseractRecognizer();
  const Bitmap blank = page(300, 200, {});
  const auto none = readWhole(*recognizer, request(RecognitionLevel::accurate), blank, 1.0);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  const Bitmap code = page(500, 120, {{"fn parse_header(buf)", 20, 50, 24}});
  const auto raw = readWhole(*recognizer, request(RecognitionLevel::fast, false), code, 1.0);
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), 1u);
  EXPECT_EQ(raw->front().topCandidates.front(), "fn parse_header(buf)");
}

TEST(TesseractRecognizerTests, modelThatCannotBeLoadedFailsEveryPassWithAStableCode) {
  ostrel::testing::TemporaryHome home;
  ::setenv("OSTREL_TESSDATA_DIR", home.path().c_str(), 1);  // holds no model
  auto recognizer = makeTesseractRecognizer();
  const Bitmap text = page(300, 100, {{"Hello", 10, 40, 24}});
  for (RecognitionLevel level : {RecognitionLevel::accurate, RecognitionLevel::fast}) {
    const auto result = readWhole(*recognizer, request(level), text, 1.0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (OCRErrorCode{"Tesseract", 1}));
  }
}

TEST(TesseractRecognizerTests, reportsTwoStagesEachOnTheProcessor) {
  const auto stages = makeTesseractRecognizer()->supportedComputeStageDevices();
  ASSERT_TRUE(stages.has_value());
  ASSERT_EQ(stages->size(), 2u);
  EXPECT_EQ((*stages)[0].name, "layout analysis");
  EXPECT_EQ((*stages)[1].name, "line recognition");
  for (const ComputeStage& stage : *stages) {
    ASSERT_EQ(stage.supportedDevices.size(), 1u);
    EXPECT_EQ(stage.supportedDevices.front().kind, ComputeDeviceKind::cpu);
  }
}

TEST(TesseractRecognizerTests, concurrentPassesOfBothLevelsShareThePool) {
  ::setenv("OSTREL_OCR_WORKERS", "3", 1);
  auto recognizer = makeTesseractRecognizer();
  const Bitmap text = page(640, 240,
                           {{"Irrigation schedule for bed A3", 20, 180, 22},
                            {"Next check in 30 min", 20, 100, 22},
                            {"Valve 2 open", 20, 30, 22}});
  // What each level reads alone; read concurrently, each must read the same.
  std::map<RecognitionLevel, std::vector<std::string>> expected;
  for (RecognitionLevel level : {RecognitionLevel::accurate, RecognitionLevel::fast}) {
    const auto alone = readWhole(*recognizer, request(level), text, 1.0);
    ASSERT_TRUE(alone.has_value());
    for (const auto& line : *alone) expected[level].push_back(line.topCandidates.front());
    ASSERT_EQ(expected[level].size(), 3u);
  }
  std::vector<std::vector<std::string>> seen(4);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        const auto level = t % 2 ? RecognitionLevel::fast : RecognitionLevel::accurate;
        for (int round = 0; round < 2; ++round) {
          const auto result = readWhole(*recognizer, request(level), text, 1.0);
          if (!result) return;
          seen[t].clear();
          for (const auto& line : *result) seen[t].push_back(line.topCandidates.front());
        }
      });
    }
  }
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(seen[t], expected[t % 2 ? RecognitionLevel::fast : RecognitionLevel::accurate]);
  }
}

// Paints the rectangle as a filled control: the ground in `ground`, the letters it holds in
// `letters` (colours as 0xRRGGBB).
void paintControl(Bitmap& bitmap, int left, int top, int width, int height, std::uint32_t ground,
                  std::uint32_t letters) {
  auto mix = [](std::uint32_t a, std::uint32_t b, std::uint32_t share) {
    std::uint32_t out = 0xff000000u;
    for (int shift : {16, 8, 0}) {
      const std::uint32_t ca = a >> shift & 0xff, cb = b >> shift & 0xff;
      out |= ((ca * (255 - share) + cb * share) / 255) << shift;
    }
    return out;
  };
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const std::uint32_t ink = 255 - (bitmap.row(y)[x] & 0xff);  // 255 where the text is black
      bitmap.row(y)[x] = mix(ground, letters, ink);
    }
  }
}

std::vector<std::string> texts(const OCRResultOf<std::vector<RecognizedTextObservation>>& result) {
  std::vector<std::string> lines;
  if (result) {
    for (const auto& line : *result) lines.push_back(line.topCandidates.front());
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Every word read, sorted: how the recogniser splits a row into lines does not matter here.
std::vector<std::string> words(const OCRResultOf<std::vector<RecognizedTextObservation>>& result) {
  std::vector<std::string> all;
  if (result) {
    for (const auto& line : *result) {
      for (const RecognizedWord& word : line.words) all.push_back(word.text);
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

TEST(TesseractRecognizerTests, theTextsOwnSizeDecidesTheEnlargementWhateverDensityIsClaimed) {
  const Bitmap base = page(760, 260,
                           {{"Automatic updates are turned on", 20, 200, 14},
                            {"Last checked today at 09:41", 20, 150, 14},
                            {"Download over metered connections", 20, 100, 14},
                            {"Restart when idle", 20, 50, 14}});
  auto recognizer = makeTesseractRecognizer();
  const auto truth = texts(readWhole(*recognizer, request(RecognitionLevel::accurate), base, 1.0));
  ASSERT_EQ(truth.size(), 4u);
  for (double claimed : {0.5, 2.0, 3.0, 8.0}) {
    SCOPED_TRACE(claimed);
    EXPECT_EQ(texts(readWhole(*recognizer, request(RecognitionLevel::accurate), base, claimed)),
              truth);
  }
}

TEST(TesseractRecognizerTests, lightLettersOnDarkControlsAreReadInLightAndDarkPages) {
  // A light page with a dark button and a white-on-red banner; the same page inverted holds a
  // light button on a dark page.
  Bitmap light = page(700, 260,
                      {{"Grant access", 40, 190, 16},
                       {"Continue for now", 300, 190, 16},
                       {"Warning: you are using the root account", 40, 60, 16}});
  // Rows counted from the top: "Grant access" stands on rows 54 to 74, the warning on 184 to 204.
  paintControl(light, 30, 44, 130, 40, 0x1f4fd1, 0xffffff);   // filled blue button
  paintControl(light, 20, 176, 660, 40, 0xc62828, 0xffffff);  // red banner
  auto recognizer = makeTesseractRecognizer();
  const std::vector<std::string> expected = {"Continue", "Grant", "Warning:", "access",
                                             "account",  "are",   "for",      "now",
                                             "root",     "the",   "using",    "you"};
  for (const auto& [name, bitmap] :
       {std::pair{"light page", light}, {"dark page", inverted(light)}}) {
    for (RecognitionLevel level : {RecognitionLevel::accurate, RecognitionLevel::fast}) {
      SCOPED_TRACE(std::string(name) +
                   (level == RecognitionLevel::accurate ? " accurate" : " fast"));
      EXPECT_EQ(words(readWhole(*recognizer, request(level), bitmap, 1.0)), expected);
    }
  }
}

TEST(TesseractRecognizerTests, eachLineCarriesItsWordsWithTheirBoxes) {
  const Bitmap text = page(600, 120, {{"Seedlings ready for planting", 20, 50, 22}});
  const auto result =
      readWhole(*makeTesseractRecognizer(), request(RecognitionLevel::accurate), text, 1.0);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->size(), 1u);
  const RecognizedTextObservation& line = result->front();
  std::vector<std::string> words;
  for (const RecognizedWord& word : line.words) {
    words.push_back(word.text);
    // Inside the line's box, left to right.
    EXPECT_GE(word.boundingBox.minX(), line.boundingBox.minX() - 1e-9);
    EXPECT_LE(word.boundingBox.maxX(), line.boundingBox.maxX() + 1e-9);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"Seedlings", "ready", "for", "planting"}));
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    EXPECT_GT(line.words[i].boundingBox.minX(), line.words[i - 1].boundingBox.maxX());
  }
}

TEST(TesseractRecognizerTests, linesAreCutAtWideGapsAndAtOtherLines) {
  // Line 0: a row of two cards; line 1 sits inside its gap. Line 2: table cells far apart.
  // Line 3: ordinary words.
  const std::vector<LayoutLine> lines = {
      {{{10, 10, 60, 20}, {70, 10, 100, 20}, {300, 10, 360, 20}}},
      {{{150, 12, 220, 22}}},
      {{{10, 50, 40, 60}, {41, 50, 60, 60}, {100, 50, 130, 60}}},
      {{{10, 80, 50, 90}, {60, 80, 90, 90}, {95, 80, 120, 90}}},
  };
  const std::vector<LinePiece> expected = {
      {0, {10, 10, 100, 20}}, {0, {300, 10, 360, 20}}, {1, {150, 12, 220, 22}},
      {2, {10, 50, 60, 60}},  {2, {100, 50, 130, 60}}, {3, {10, 80, 120, 90}},
  };
  EXPECT_EQ(cutIntoPieces(lines), expected);
}

TEST(TesseractRecognizerTests, linesOfOneRowAWordSpaceApartAreJoined) {
  // Lines 10 px high. "0." and "41" stand 4 px apart on one row: one line. A cell 30 px to the
  // right, a line of another row and a much taller heading beside stay apart.
  const std::vector<LayoutLine> lines = {
      {{{10, 10, 30, 20}}},    // "0."
      {{{100, 10, 130, 20}}},  // far cell
      {{{34, 10, 50, 20}}},    // "41"
      {{{10, 30, 60, 40}}},    // next row
      {{{58, 5, 90, 30}}},     // tall heading
  };
  const std::vector<LayoutLine> joined = joinRowNeighbours(lines, 0.8);
  ASSERT_EQ(joined.size(), 4u);
  EXPECT_EQ(joined[0].words, (std::vector<PixelBox>{{10, 10, 30, 20}, {34, 10, 50, 20}}));
  EXPECT_EQ(joined[1].words, lines[1].words);
  EXPECT_EQ(joined[2].words, lines[3].words);
  EXPECT_EQ(joined[3].words, lines[4].words);
}

TEST(TesseractRecognizerTests, linesAreNotCutByNeighboursThatOnlyTouchTheirBand) {
  // Tightly set lines whose boxes overlap by a few pixels stay whole.
  const std::vector<LayoutLine> lines = {
      {{{10, 10, 40, 24}, {50, 10, 90, 24}}},
      {{{10, 21, 45, 35}, {55, 21, 95, 35}}},
  };
  const std::vector<LinePiece> expected = {{0, {10, 10, 90, 24}}, {1, {10, 21, 95, 35}}};
  EXPECT_EQ(cutIntoPieces(lines), expected);
}

TEST(TesseractRecognizerTests, outsizedLayoutWordsShrinkToTheirLinesBand) {
  // The third word of line 0 spans most of the page: it becomes the rest of line 0's band.
  // A line holding only such a word, standing up, is dropped. Large type (a figure 40 px high
  // beside 12 px text) stays as it is.
  std::vector<LayoutLine> lines = {
      {{{10, 100, 40, 112}, {50, 101, 80, 112}, {5, 10, 900, 500}}},
      {{{10, 120, 40, 132}}},
      {{{10, 140, 40, 152}, {50, 140, 60, 152}}},
      {{{300, 5, 320, 600}}},
      {{{10, 200, 150, 240}}},
  };
  const std::vector<LayoutLine> contained = containOutsizedWords(lines);
  ASSERT_EQ(contained.size(), 4u);
  EXPECT_EQ(contained[0].words.back(), (PixelBox{81, 100, 900, 112}));
  EXPECT_EQ(contained[1].words, lines[1].words);
  EXPECT_EQ(contained[2].words, lines[2].words);
  EXPECT_EQ(contained[3].words, lines[4].words);
}

TEST(TesseractRecognizerTests, readingRectanglesArePaddedAndNarrowerThanTheImage) {
  struct Case {
    PixelBox piece;
    PixelBox rect;
  };
  for (const Case& c : {Case{{10, 10, 50, 20}, {6, 8, 54, 22}},
                        Case{{1, 0, 100, 20}, {1, 0, 100, 22}},    // padding clipped
                        Case{{0, 5, 100, 20}, {0, 3, 99, 22}},     // full width
                        Case{{2, 5, 97, 20}, {1, 3, 100, 22}}}) {  // padded to full width
    EXPECT_EQ(readingRectangle(c.piece, 100, 50), c.rect);
  }
}

}  // namespace
}  // namespace FocusedWindowOCRService
