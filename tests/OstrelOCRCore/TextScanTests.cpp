#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeTextRecognizer.h"
#include "TextScan.h"

using namespace FocusedWindowOCRService;
using namespace FocusedWindowOCRService::testing;

namespace {

const OCRErrorCode recognizerFailure{"org.tesseract.Error", 3};
using Answer = OCRResultOf<FakeTextRecognizer::Observations>;

std::shared_ptr<const Bitmap> bitmap(int width, int height) {
  return std::make_shared<const Bitmap>(*Bitmap::make(width, height));
}

// A word at whole-image pixels (left, top, right, bottom), as the recogniser reports it for the
// region it read: normalised to the region, origin at the bottom-left.
struct PixelWord {
  std::string text;
  double left, top, right, bottom;
};

// One line of `words` as read from the region whose pixel rectangle the call names.
RecognizedTextObservation lineSeenBy(const FakeTextRecognizer::Call& call,
                                     const std::vector<PixelWord>& words) {
  auto normalised = [&](double left, double top, double right, double bottom) {
    return NormalizedRect{(left - call.x) / call.width, 1 - (bottom - call.y) / call.height,
                          (right - left) / call.width, (bottom - top) / call.height};
  };
  RecognizedTextObservation line;
  std::string text;
  double left = words.front().left, right = words.front().right;
  double top = words.front().top, bottom = words.front().bottom;
  for (const PixelWord& word : words) {
    text += (text.empty() ? "" : " ") + word.text;
    left = std::min(left, word.left);
    right = std::max(right, word.right);
    top = std::min(top, word.top);
    bottom = std::max(bottom, word.bottom);
    line.words.push_back({normalised(word.left, word.top, word.right, word.bottom), word.text});
  }
  line.boundingBox = normalised(left, top, right, bottom);
  line.topCandidates = {text};
  return line;
}

class TextScan : public ::testing::Test {
 protected:
  void TearDown() override { waitForRecognitionWorkers(); }

  void warmUp() {
    runPrewarmingToEnd();
    ASSERT_EQ(recognitionState(), RecognitionState::accurateReady);
  }

  ostrel::testing::TemporaryHome home;
  std::shared_ptr<FakeTextRecognizer> fake = FakeTextRecognizer::install();
};

}  // namespace

TEST_F(TextScan, ASmallImageIsReadAsOneRegionAtItsPlannedScale) {
  struct Case {
    double pointPixelScale;
    double pixelsPerPoint;
  };
  // A low-density capture is enlarged by 1.25, a dense one not.
  const Case cases[] = {{1.0, 1.25}, {2.0, 2.0}, {3.0, 3.0}};
  fake->setResult(RecognitionLevel::fast,
                  std::vector{fakeObservation(" Hello \t  world\n", {0.1, 0.5, 0.5, 0.25})});
  for (const Case& c : cases) {
    const OCRScan scan = recognizeSynchronously(*bitmap(100, 50), c.pointPixelScale, std::nullopt);
    const auto call = fake->calls(RecognitionLevel::fast).back();
    EXPECT_EQ(call.width, 100) << c.pointPixelScale;
    EXPECT_EQ(call.height, 50) << c.pointPixelScale;
    EXPECT_DOUBLE_EQ(call.pixelsPerPoint, c.pixelsPerPoint);

    ASSERT_TRUE(scan.result.has_value());
    EXPECT_EQ(scan.result->text, "Hello world");
    ASSERT_EQ(scan.result->lineRects.size(), 1u);
    EXPECT_EQ(scan.result->lineRects[0], (NormalizedRect{0.1, 0.5, 0.5, 0.25}));
    EXPECT_EQ(scan.result->recognizer, Recognizer::fast);
    EXPECT_EQ(scan.result->mode, "normalized_full");
    EXPECT_EQ(scan.result->processedRegionCount, 1);
    EXPECT_EQ(scan.accurateAttempts, 0);
    EXPECT_EQ(scan.lastError, std::nullopt);
  }
  EXPECT_EQ(fake->callCount(RecognitionLevel::accurate), 0u);
}

TEST_F(TextScan, AFailedSingleRegionIsRetriedAsQuadrants) {
  fake->setResult(RecognitionLevel::fast, std::unexpected(recognizerFailure));
  const OCRScan failed = recognizeSynchronously(*bitmap(100, 50), 1.0, std::nullopt);
  EXPECT_EQ(failed.result, std::nullopt);
  EXPECT_EQ(failed.lastError, recognizerFailure);
  EXPECT_EQ(failed.accurateAttempts, 0);
  const auto calls = fake->calls(RecognitionLevel::fast);
  ASSERT_EQ(calls.size(), 5u);  // the whole image, then four 50 x 25 quadrants at 1.25
  const int origins[][2] = {{0, 0}, {50, 0}, {0, 25}, {50, 25}};
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].x, origins[i - 1][0]);
    EXPECT_EQ(calls[i].y, origins[i - 1][1]);
    EXPECT_EQ(calls[i].width, 50);
    EXPECT_EQ(calls[i].height, 25);
    EXPECT_DOUBLE_EQ(calls[i].pixelsPerPoint, 1.25);
  }

  // Quadrants that do read text give the result; the plan still had one region.
  fake->setHandler(RecognitionLevel::fast, [](const FakeTextRecognizer::Call& call) -> Answer {
    if (call.index == 5) return std::unexpected(recognizerFailure);
    return std::vector{fakeObservation("q" + std::to_string(call.index))};
  });
  const OCRScan recovered = recognizeSynchronously(*bitmap(100, 50), 1.0, std::nullopt);
  ASSERT_TRUE(recovered.result.has_value());
  EXPECT_EQ(recovered.result->text, "q6\nq7\nq8\nq9");
  EXPECT_EQ(recovered.result->processedRegionCount, 4);
  EXPECT_EQ(recovered.result->mode, "normalized_full");
  EXPECT_EQ(recovered.lastError, recognizerFailure);
}

TEST_F(TextScan, ARegionWithoutTextIsNotRetried) {
  const OCRScan scan = recognizeSynchronously(*bitmap(100, 50), 1.0, std::nullopt);
  EXPECT_EQ(scan.result, std::nullopt);
  EXPECT_EQ(scan.lastError, std::nullopt);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 1u);
}

TEST_F(TextScan, ALargeImageIsReadTileByTile) {
  // 2000 x 1600 is tiled by area: two 1800 x 1600 tiles at x = 0 and 200, enlarged by 1.15 when
  // dense. Their overlap is split at x = 1000; each tile reads its own part and 200 px beyond.
  fake->setHandler(RecognitionLevel::fast, [](const FakeTextRecognizer::Call& call) -> Answer {
    return std::vector{call.index == 0 ? lineSeenBy(call, {{"left", 100, 200, 300, 230}})
                                       : lineSeenBy(call, {{"right", 1700, 600, 1900, 630}})};
  });
  const OCRScan scan = recognizeSynchronously(*bitmap(2000, 1600), 2.0, std::nullopt);
  const auto calls = fake->calls(RecognitionLevel::fast);
  ASSERT_EQ(calls.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].x, i == 0 ? 0 : 800);
    EXPECT_EQ(calls[i].y, 0);
    EXPECT_EQ(calls[i].width, 1200);
    EXPECT_EQ(calls[i].height, 1600);
    EXPECT_DOUBLE_EQ(calls[i].pixelsPerPoint, 2.0 * 1.15);
  }
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_EQ(scan.result->text, "left\nright");
  EXPECT_EQ(scan.result->mode, "adaptive_tiles");
  EXPECT_EQ(scan.result->processedRegionCount, 2);
  EXPECT_EQ(scan.result->lineRects.size(), 2u);
}

struct RecognizerCase {
  std::string name;
  FakeTextRecognizer::Observations fastAnswer;
  std::string text;
  Recognizer recognizer;
};
void PrintTo(const RecognizerCase& c, std::ostream* out) {
  *out << c.name;
}

// One process per case: the accurate failure in each poisons the level for good.
class ScanRecognizer : public TextScan, public ::testing::WithParamInterface<RecognizerCase> {};

TEST_P(ScanRecognizer, IsFastOnlyWhenAFastPassContributedText) {
  const RecognizerCase& c = GetParam();
  warmUp();
  // The first tile is read by the accurate pass; the second one's accurate pass fails and
  // its fast pass answers.
  // Each tile reads its own half and a margin: the words stand apart, one in each half.
  fake->setHandler(RecognitionLevel::accurate, [](const FakeTextRecognizer::Call& call) -> Answer {
    if (call.index == 1) return std::vector{lineSeenBy(call, {{"left", 100, 200, 300, 230}})};
    return std::unexpected(recognizerFailure);
  });
  fake->setHandler(RecognitionLevel::fast, [&](const FakeTextRecognizer::Call& call) -> Answer {
    if (c.fastAnswer.empty()) return FakeTextRecognizer::Observations{};
    return std::vector{lineSeenBy(call, {{"right", 1700, 600, 1900, 630}})};
  });
  const OCRScan scan = recognizeSynchronously(*bitmap(2000, 1600), 2.0, std::nullopt);
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_EQ(scan.result->text, c.text);
  EXPECT_EQ(scan.result->recognizer, c.recognizer);
  EXPECT_EQ(scan.result->processedRegionCount, 2);
  EXPECT_EQ(scan.accurateAttempts, 2);
  EXPECT_EQ(scan.lastError, recognizerFailure);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanRecognizer,
    ::testing::Values(RecognizerCase{"EmptyFastAnswer", {}, "left", Recognizer::accurate},
                      RecognizerCase{
                          "FastText", {fakeObservation("right")}, "left\nright", Recognizer::fast}),
    [](const auto& info) { return info.param.name; });

TEST_F(TextScan, AFullCharacterBudgetStopsTheWalkAfterTheRowOfTilesThatFilledIt) {
  // 2000 x 3000: two rows of two tiles. The first row's text already fills the budget, so the
  // second row is never read; within the first row both tiles are, since the budget is spent
  // top row of text first.
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation(std::string(9000, 'x'))});
  const OCRScan scan = recognizeSynchronously(*bitmap(2000, 3000), 1.0, std::nullopt);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 2u);
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_EQ(scan.result->text, std::string(maxCharacters, 'x'));

  // One region: the walk stops as soon as the budget is spent.
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation(std::string(9000, 'y'))});
  const OCRScan single = recognizeSynchronously(*bitmap(100, 50), 1.0, std::nullopt);
  ASSERT_TRUE(single.result.has_value());
  EXPECT_EQ(single.result->text, std::string(maxCharacters, 'y'));
}

TEST_F(TextScan, OverlappingTilesReadEachWordOnceAndJoinTheLinesASeamCut) {
  // 2000 x 1600 is read as tiles x = 0..1800 and 200..2000; their overlap is split at x = 1000.
  // Both tiles see the whole first line; the second line lies in the overlap only; a third
  // line, higher up and on the right, must still come first.
  const std::vector<PixelWord> crossing = {{"Quarterly", 700, 400, 820, 430},
                                           {"harvest", 830, 400, 940, 430},
                                           {"summary", 950, 400, 1060, 430},
                                           {"for", 1070, 400, 1110, 430},
                                           {"April", 1120, 400, 1190, 430}};
  const std::vector<PixelWord> overlapOnly = {{"Seedlings", 900, 500, 1040, 530}};
  const std::vector<PixelWord> higher = {{"Status:", 1500, 100, 1600, 130},
                                         {"ready", 1610, 100, 1690, 130}};
  fake->setHandler(RecognitionLevel::fast, [&](const FakeTextRecognizer::Call& call) -> Answer {
    std::vector<RecognizedTextObservation> lines = {lineSeenBy(call, crossing),
                                                    lineSeenBy(call, overlapOnly)};
    if (call.x > 0) lines.insert(lines.begin(), lineSeenBy(call, higher));
    return lines;
  });
  const OCRScan scan = recognizeSynchronously(*bitmap(2000, 1600), 1.0, std::nullopt);
  ASSERT_EQ(fake->callCount(RecognitionLevel::fast), 2u);
  ASSERT_TRUE(scan.result.has_value());
  EXPECT_EQ(scan.result->text, "Status: ready\nQuarterly harvest summary for April\nSeedlings");
  EXPECT_EQ(scan.result->mode, "adaptive_tiles");
  ASSERT_EQ(scan.result->lineRects.size(), 3u);
  ASSERT_TRUE(scan.result->lineRects[1].has_value());
  // One rectangle from the first word to the last, origin at the bottom-left of the image.
  const NormalizedRect& joined = *scan.result->lineRects[1];
  EXPECT_NEAR(joined.x, 700.0 / 2000, 1e-9);
  EXPECT_NEAR(joined.maxX(), 1190.0 / 2000, 1e-9);
  EXPECT_NEAR(joined.y, 1 - 430.0 / 1600, 1e-9);
  EXPECT_NEAR(joined.height, 30.0 / 1600, 1e-9);
}

TEST_F(TextScan, APassedDeadlineStartsNoRegion) {
  const OCRScan scan = recognizeSynchronously(*bitmap(100, 50), 1.0, ostrel::BootClock::now());
  EXPECT_EQ(scan.result, std::nullopt);
  EXPECT_EQ(scan.accurateAttempts, 0);
  EXPECT_EQ(scan.lastError, std::nullopt);
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
}

TEST_F(TextScan, AStopDuringOneTileStartsNoOtherTile) {
  // Before the warm-up the fast pass reads the first tile, after it the accurate one.
  for (const bool warm : {false, true}) {
    SCOPED_TRACE(warm ? "accurate level ready" : "warming");
    fake = FakeTextRecognizer::install();
    if (warm) warmUp();
    const RecognitionLevel reading = warm ? RecognitionLevel::accurate : RecognitionLevel::fast;
    const std::size_t before = fake->callCount(RecognitionLevel::accurate);
    std::stop_source caller;
    fake->setHandler(reading, [&](const FakeTextRecognizer::Call&) -> Answer {
      caller.request_stop();  // the caller gives up while the first tile is read
      return std::vector{fakeObservation("left")};
    });
    recognizeSynchronously(*bitmap(2000, 1600), 2.0, std::nullopt, caller.get_token());
    EXPECT_EQ(fake->callCount(RecognitionLevel::accurate) - before, warm ? 1u : 0u);
    EXPECT_EQ(fake->callCount(RecognitionLevel::fast), warm ? 0u : 1u);
  }
}

TEST_F(TextScan, ALineAcrossEverySeamComesBackAsOneLine) {
  // One line of 90 px words a word space apart runs across the whole width; each tile reads
  // the words that lie wholly inside it, as one line.
  struct Case {
    const char* name;
    int width, height;
    double pointPixelScale;
    std::size_t tiles;
  };
  const Case cases[] = {{"two tiles side by side", 2000, 1600, 1.0, 2},
                        {"three tiles in a row", 5000, 900, 2.0, 3},
                        {"a grid of four", 3420, 3420, 1.0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PixelWord> words;
    std::string expected;
    for (int left = 100; left + 90 <= c.width - 100; left += 100) {
      words.push_back({"w" + std::to_string(words.size()), double(left), 400, left + 90.0, 430});
      expected += (expected.empty() ? "" : " ") + words.back().text;
    }
    fake->setHandler(RecognitionLevel::fast, [&](const FakeTextRecognizer::Call& call) -> Answer {
      std::vector<PixelWord> seen;
      for (const PixelWord& word : words) {
        if (word.left >= call.x && word.right <= call.x + call.width && word.top >= call.y &&
            word.bottom <= call.y + call.height)
          seen.push_back(word);
      }
      if (seen.empty()) return FakeTextRecognizer::Observations{};
      return std::vector{lineSeenBy(call, seen)};
    });
    const std::size_t before = fake->callCount(RecognitionLevel::fast);
    const OCRScan scan =
        recognizeSynchronously(*bitmap(c.width, c.height), c.pointPixelScale, std::nullopt);
    EXPECT_EQ(fake->callCount(RecognitionLevel::fast) - before, c.tiles);
    ASSERT_TRUE(scan.result.has_value());
    EXPECT_EQ(scan.result->text, expected);
    ASSERT_EQ(scan.result->lineRects.size(), 1u);
    ASSERT_TRUE(scan.result->lineRects[0].has_value());
    EXPECT_NEAR(scan.result->lineRects[0]->x, 100.0 / c.width, 1e-9);
    EXPECT_NEAR(scan.result->lineRects[0]->maxX(), (words.back().right) / c.width, 1e-9);
  }
}

TEST_F(TextScan, TheReportCarriesThePoisonErrorNextToTheText) {
  fake->setResult(RecognitionLevel::accurate, std::unexpected(recognizerFailure));
  runPrewarmingToEnd();
  ASSERT_EQ(recognitionState(), RecognitionState::poisoned);

  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("text")});
  const RecognitionReport found = recognizeSynchronously(*bitmap(100, 50), 1.0, {}).report();
  ASSERT_TRUE(found.context.has_value());
  EXPECT_EQ(found.context->text, "text");
  EXPECT_EQ(found.context->recognizer, Recognizer::fast);
  EXPECT_EQ(found.context->lineRects.size(), 1u);
  EXPECT_EQ(found.accurateAttempts, 0);
  EXPECT_EQ(found.errorDomain, recognizerFailure.domain);
  EXPECT_EQ(found.errorCode, recognizerFailure.code);

  fake->setResult(RecognitionLevel::fast, FakeTextRecognizer::Observations{});
  const RecognitionReport empty = recognizeSynchronously(*bitmap(100, 50), 1.0, {}).report();
  EXPECT_EQ(empty, (RecognitionReport{.accurateAttempts = 0,
                                      .errorDomain = recognizerFailure.domain,
                                      .errorCode = recognizerFailure.code}));
}

TEST_F(TextScan, RecognizeTextRunsOnAWorkerUnlessCancelledOnEntry) {
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("worker")});
  auto scan = recognizeText({bitmap(100, 50), 2.0}, ostrel::bootDeadlineAfter(60'000)).get();
  ASSERT_TRUE(scan.has_value());
  ASSERT_TRUE(scan->result.has_value());
  EXPECT_EQ(scan->result->text, "worker");
  const auto calls = fake->calls(RecognitionLevel::fast);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
  EXPECT_DOUBLE_EQ(calls[0].pixelsPerPoint, 2.0);

  std::stop_source stop;
  stop.request_stop();
  auto cancelled = recognizeText({bitmap(100, 50), 1.0}, std::nullopt, stop.get_token());
  ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(cancelled.get(), std::unexpected(cancellationError()));
  waitForRecognitionWorkers();
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 1u);
}
