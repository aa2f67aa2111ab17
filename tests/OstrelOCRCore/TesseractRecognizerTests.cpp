#include <fcntl.h>
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Drawing.h"
#include "ImageCodec.h"
#include "ScopedEnvironment.h"
#include "TemporaryHome.h"
#include "TesseractImagePreparation.h"
#include "TesseractInstancePool.h"
#include "TesseractRecognizer.h"
#include "TesseractSettings.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {
namespace {

OCRResultOf<std::vector<RecognizedTextObservation>> readWhole(TextRecognizer& recognizer,
                                                              const TextRecognitionRequest& request,
                                                              const Bitmap& bitmap,
                                                              double pixelsPerPoint) {
  return recognizer.perform(request, {BitmapRegion::whole(bitmap), pixelsPerPoint}, {});
}

using ostrel::ocr::tesseract::makeTesseractRecognizer;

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
  // The folder holds no model.
  const ostrel::testing::ScopedEnvironment noModel({{"OSTREL_TESSDATA_DIR", home.path().string()}});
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
  const ostrel::testing::ScopedEnvironment workers({{"OSTREL_OCR_WORKERS", "3"}});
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

TEST(TesseractRecognizerTests, theClaimedDensityDecidesOnlyWhereTooFewLettersCanBeMeasured) {
  // The image is scaled by its own letters when it holds enough of them; with a blank page or
  // a word of two letters the caller's density decides, and the resolution hint Tesseract gets
  // is the density after that scaling.
  struct Case {
    const char* name;
    Bitmap bitmap;
    bool measurable;
  };
  const Case cases[] = {
      {"blank", page(400, 120, {}), false},
      {"two letters", page(400, 120, {{"Hi", 20, 40, 40}}), false},
      {"a line of letters", page(700, 120, {{"Automatic updates are turned on", 20, 40, 20}}),
       true},
  };
  using ostrel::ocr::tesseract::prepareForRecognition;
  for (const Case& c : cases) {
    for (RecognitionLevel level : {RecognitionLevel::accurate, RecognitionLevel::fast}) {
      SCOPED_TRACE(std::string(c.name) +
                   (level == RecognitionLevel::accurate ? " accurate" : " fast"));
      const auto atOne = prepareForRecognition(BitmapRegion::whole(c.bitmap), level, 1.0);
      ASSERT_TRUE(atOne.has_value());
      for (double claimed : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(claimed);
        const auto prepared = prepareForRecognition(BitmapRegion::whole(c.bitmap), level, claimed);
        ASSERT_TRUE(prepared.has_value());
        if (c.measurable) {
          EXPECT_NEAR(prepared->scale, atOne->scale, 1e-9);
          EXPECT_NEAR(prepared->pixelsPerPoint, atOne->pixelsPerPoint, 1e-9);
          continue;
        }
        // The accurate level brings text to 1.5 px per point; the fast one only brings dense
        // captures down to 1 px per point.
        const double expected = level == RecognitionLevel::accurate ? 1.5 / claimed
                                : claimed >= 1.5                    ? 1 / claimed
                                                                    : 1.0;
        EXPECT_NEAR(prepared->scale, expected, 0.01);
        EXPECT_NEAR(prepared->pixelsPerPoint, claimed * prepared->scale, 1e-9);
      }
    }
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

// A fixture window and its truth: each line's text and box (normalised, origin top-left).
struct TruthLine {
  std::string text;
  double left, top, right, bottom;
};
struct FixtureWindow {
  Bitmap bitmap;
  double scale;
  std::vector<TruthLine> lines;
};

FixtureWindow fixtureWindow(const std::string& name) {
  std::ifstream png(ostrel::testing::fixturePath(name + ".png"), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(png)), {});
  std::ifstream truthFile(ostrel::testing::fixturePath(name + ".json"));
  const nlohmann::json truth = nlohmann::json::parse(truthFile);
  FixtureWindow window{*decodePNG(bytes), truth.value("scale", 1.0), {}};
  for (const auto& line : truth["lines"]) {
    const auto& box = line["box"];
    window.lines.push_back({line["text"], box[0], box[1], box[2], box[3]});
  }
  return window;
}

// Runs of white space as one space, none at the ends.
std::string spaced(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The smallest edit distance between `pattern` and any stretch of `text`.
std::size_t bestMatch(const std::string& pattern, const std::string& text) {
  std::vector<std::size_t> column(pattern.size() + 1);
  for (std::size_t i = 0; i <= pattern.size(); ++i) column[i] = i;
  std::size_t best = pattern.size();
  for (const char c : text) {
    std::size_t diagonal = column[0];  // a match may start anywhere in the text
    for (std::size_t i = 1; i <= pattern.size(); ++i) {
      const std::size_t up = column[i];
      column[i] = std::min({column[i] + 1, column[i - 1] + 1, diagonal + (pattern[i - 1] != c)});
      diagonal = up;
    }
    best = std::min(best, column.back());
  }
  return best;
}

// Whether one line read holds the truth line whole: within a tenth of its length.
bool heldWhole(const std::string& truth, const std::vector<std::string>& read) {
  const std::string wanted = spaced(truth);
  return std::any_of(read.begin(), read.end(), [&](const std::string& line) {
    return bestMatch(wanted, spaced(line)) <= wanted.size() / 10;
  });
}

std::vector<std::string> readLines(const FixtureWindow& window,
                                   std::vector<RecognizedTextObservation>* observations = nullptr) {
  auto result = readWhole(*makeTesseractRecognizer(), request(RecognitionLevel::accurate),
                          window.bitmap, window.scale);
  std::vector<std::string> lines;
  if (!result) return lines;
  for (const auto& line : *result) lines.push_back(line.topCandidates.front());
  if (observations) *observations = std::move(*result);
  return lines;
}

TEST(TesseractRecognizerTests, codeAndTerminalRowsComeBackWholeLines) {
  struct Case {
    std::string fixture;
    bool (*counts)(const std::string& line);  // the truth lines the case is about
  };
  const std::vector<Case> cases = {
      // Editor lines with ` = `, `==` and `->` between identifiers, aligned assignments with
      // long runs of spaces, `//` comments.
      {"code_assign_cpp_light_1x",
       [](const std::string& line) {
         return line.find(" = ") != std::string::npos || line.find("==") != std::string::npos ||
                line.find("->") != std::string::npos;
       }},
      // `ls -la` rows: permissions, links, owner, size, date, name (down to "." and "..").
      {"terminal_listing_dark_1x",
       [](const std::string& line) {
         return line.starts_with("d") || line.starts_with("-r") || line.starts_with("total");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const FixtureWindow window = fixtureWindow(c.fixture);
    const std::vector<std::string> read = readLines(window);
    int counted = 0;
    for (const TruthLine& line : window.lines) {
      if (!c.counts(line.text)) continue;
      ++counted;
      EXPECT_TRUE(heldWhole(line.text, read)) << line.text;
    }
    EXPECT_GE(counted, 20);
  }
}

// The left and right edge of a read line, normalised like the truth's boxes.
std::pair<double, double> across(const RecognizedTextObservation& line) {
  return {line.boundingBox.minX(), line.boundingBox.maxX()};
}

TEST(TesseractRecognizerTests, columnsAndAHeadingBesideSmallTextStayApart) {
  {
    // Two columns of wrapped text whose rows stand side by side: no line read may reach
    // across the gap between them.
    const FixtureWindow window = fixtureWindow("columns_two_light_1x");
    double leftColumnEnd = 0, rightColumnStart = 1;
    for (const TruthLine& line : window.lines) {
      if (line.top < 0.1) continue;  // the title bar
      if (line.left < 0.5) leftColumnEnd = std::max(leftColumnEnd, line.right);
      if (line.left > 0.5) rightColumnStart = std::min(rightColumnStart, line.left);
    }
    ASSERT_LT(leftColumnEnd, rightColumnStart);
    std::vector<RecognizedTextObservation> observations;
    const std::vector<std::string> read = readLines(window, &observations);
    for (const RecognizedTextObservation& line : observations) {
      if (line.boundingBox.maxY() > 0.9) continue;  // the title bar (the origin is at the bottom)
      const auto [left, right] = across(line);
      EXPECT_FALSE(left < leftColumnEnd && right > rightColumnStart) << line.topCandidates.front();
    }
    for (const TruthLine& line : window.lines) EXPECT_TRUE(heldWhole(line.text, read)) << line.text;
  }
  {
    // A heading or a large figure with small text beside it on the same baseline: both come
    // back whole, each a line of its own.
    const FixtureWindow window = fixtureWindow("headings_beside_light_1x");
    const std::vector<std::string> read = readLines(window);
    for (const TruthLine& line : window.lines) EXPECT_TRUE(heldWhole(line.text, read)) << line.text;
    for (std::size_t i = 1; i + 1 < window.lines.size(); i += 2) {
      const std::string heading = spaced(window.lines[i].text);
      const std::string small = spaced(window.lines[i + 1].text);
      for (const std::string& line : read) {
        EXPECT_FALSE(line.find(heading) != std::string::npos &&
                     line.find(small.substr(0, 8)) != std::string::npos)
            << line;
      }
    }
  }
}

TEST(TesseractRecognizerTests, marksThatAreNotLettersStayOutOfTheTextOneLetterWordsStay) {
  // Window buttons, field borders, check boxes and radio rings beside one-letter words.
  const FixtureWindow window = fixtureWindow("form_marks_light_1x");
  const std::vector<std::string> read = readLines(window);
  for (const std::string& line : read) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('|'), std::string::npos);
    for (const std::string word : {"o", "x", "X", "O", "©", "v"}) {
      EXPECT_FALSE(line == word || line.starts_with(word + " ")) << word;
    }
  }
  for (const std::string word : {"a", "I", "5"}) {
    EXPECT_NE(std::find(read.begin(), read.end(), word), read.end()) << word;
  }
  for (const TruthLine& line : window.lines) EXPECT_TRUE(heldWhole(line.text, read)) << line.text;
}

TEST(TesseractRecognizerTests, leptonicasMessagesStayOffStandardError) {
  auto recognizer = makeTesseractRecognizer();
  ostrel::testing::TemporaryHome home;
  const std::filesystem::path captured = home.path() / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  // A clip outside the image is an error leptonica reports ("Error in boxClipToRectangle").
  Pix* pix = pixCreate(20, 20, 8);
  Box* outside = boxCreate(100, 100, 10, 10);
  Pix* clipped = pixClipRectangle(pix, outside, nullptr);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(clipped, nullptr);
  pixDestroy(&clipped);
  boxDestroy(&outside);
  pixDestroy(&pix);
  EXPECT_EQ(ostrel::testing::readFile(captured), "");
}

TEST(TesseractRecognizerTests, idleInstancesAreLoadedAfreshOnlyWhenNoPassHoldsAny) {
  using ostrel::ocr::tesseract::TesseractInstancePool;
  // The pool's own refresh is far off; the test asks for it directly.
  TesseractInstancePool pool(ostrel::ocr::tesseract::tessdataDirectory(), "eng", false, 2,
                             std::chrono::hours(1));
  ASSERT_TRUE(pool.load().has_value());
  EXPECT_EQ(pool.refreshIdleInstances(), 0);  // nothing has been used yet
  {
    auto lease = pool.borrow(2);
    ASSERT_EQ(lease.instances().size(), 2u);
    EXPECT_EQ(pool.refreshIdleInstances(), 0);  // a pass holds them
  }
  {
    auto one = pool.borrow(1);
    EXPECT_EQ(pool.refreshIdleInstances(), 0);  // one is still out
  }
  EXPECT_EQ(pool.refreshIdleInstances(), 2);
  EXPECT_EQ(pool.refreshIdleInstances(), 0);  // fresh ones need no refresh
  EXPECT_EQ(pool.borrow(2).instances().size(), 2u);
}

}  // namespace
}  // namespace FocusedWindowOCRService
