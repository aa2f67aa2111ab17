/*
 * Sends encoded images through the recognition engine and checks the report, the calls the
 * recognizer saw and the lines in the engine log. Most tests use a fixture that installs a fake
 * recognizer; a test first sets its result, handler or stall for the fast level, then makes the
 * request and waits on the returned future. Teardown releases held passes and waits for the
 * workers, so that no pass runs on into the next test. The last test stands outside the fixture
 * and reads a sample screenshot with the platform's recognizer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "FakeTextRecognizer.h"
#include "ImageCodec.h"
#include "OCRRecognizerRuntime.h"
#include "TextScan.h"

using namespace FocusedWindowOCRService;
using namespace FocusedWindowOCRService::testing;
using namespace std::chrono_literals;

namespace {

// An error for the fake to give back; its domain and code must reach the report unchanged.
const OCRErrorCode recognizerFailure{"org.tesseract.Error", 3};
// Zero attempts is set explicitly: the reports for a time limit or a cancellation leave this field
// at its default, which the log line shows as unknown.
const RecognitionReport emptyReport{.accurateAttempts = 0};
// The start of the log line for a request that ended early; tests append the error domain they
// expect.
constexpr std::string_view failedLine =
    "[INFO] tavik: focused-window OCR encoded-image failed recognizer=none "
    "accurateAttempts=unknown errorDomain=";

// The pixels stay as Bitmap::make leaves them, since the fake answers from what the test set and
// not from the picture.
std::vector<std::uint8_t> png(int width = 100, int height = 50) {
  return *encodePNG(*Bitmap::make(width, height));
}

class EncodedImageRecognition : public ::testing::Test {
 protected:
  void TearDown() override {
    // The release comes first: a pass still stalled would keep its worker busy while the next call
    // waits for the workers.
    fake->release(RecognitionLevel::fast);
    waitForRecognitionWorkers();
  }

  // What the helper's dispatch does: wait for the limit plus two seconds.
  static RecognitionReport answer(std::future<RecognitionReport> future, std::int64_t timeoutMs) {
    // An EXPECT because ASSERT macros cannot be used in a function that returns a value. After a
    // late answer the test is marked as failed, but get() still blocks until the report arrives.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(timeoutMs) + 2s),
              std::future_status::ready);
    return future.get();
  }

  // Declared before the fake, so the temporary home is set up first and removed last.
  ostrel::testing::TemporaryHome home;
  std::shared_ptr<FakeTextRecognizer> fake = FakeTextRecognizer::install();
};

}  // namespace

TEST_F(EncodedImageRecognition, NothingToRecognizeGivesTheEmptyReportWithoutALogLine) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::int64_t timeoutMs;
  };
  // Cut at 40 bytes, this file keeps the 8-byte signature, the 25-byte header chunk and 7 bytes of
  // the next chunk: a readable size but no pixels.
  const std::vector<std::uint8_t> whole = png();
  const std::vector<Case> cases{
      {"no time", png(), 0},
      {"negative time", png(), -5},
      {"no bytes", {}, 8000},
      {"not an image", {'n', 'o', 't', ' ', 'p', 'n', 'g'}, 8000},
      {"truncated png", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 40), 8000},
  };
  for (const Case& c : cases) {
    // The wait uses a fixed 8000 ms, so the cases with a zero or negative limit still get time to
    // answer.
    EXPECT_EQ(answer(recognizeEncodedImageReport(c.bytes, 1.0, c.timeoutMs), 8000), emptyReport)
        << c.name;
  }
  // The requests were turned away before any fast pass began.
  EXPECT_EQ(fake->callCount(RecognitionLevel::fast), 0u);
  EXPECT_EQ(engineLog().find("encoded-image"), std::string::npos);
}

TEST_F(EncodedImageRecognition, ADecodedImageIsRecognizedWithItsScale) {
  fake->setResult(RecognitionLevel::fast,
                  std::vector{fakeObservation("Invoice 42", {0.25, 0.5, 0.5, 0.25})});
  const RecognitionReport report = answer(recognizeEncodedImageReport(png(), 2.0, 5000), 5000);
  const RecognitionReport expected{
      .context =
          FocusedWindowContext{
              "Invoice 42", {NormalizedRect{0.25, 0.5, 0.5, 0.25}}, Recognizer::fast},
      .accurateAttempts = 0};
  EXPECT_EQ(report, expected);
  EXPECT_DOUBLE_EQ(fake->calls(RecognitionLevel::fast).back().pixelsPerPoint, 2.0);
  // In colour: on dark pages the recogniser reads syntax-coloured letters by their colour.
  EXPECT_EQ(fake->calls(RecognitionLevel::fast).back().format, PixelFormat::argb32);

  // Scales below one (or not numbers) plan like a scale of one: enlarged by 1.25.
  for (double scale : {0.5, 0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
    answer(recognizeEncodedImageReport(png(), scale, 5000), 5000);
    // The newest call belongs to this scale, because the answer above was awaited first.
    const auto call = fake->calls(RecognitionLevel::fast).back();
    EXPECT_DOUBLE_EQ(call.pixelsPerPoint, 1.25) << scale;
    // The bitmap handed over keeps its 100 pixels; the enlargement shows up in pixelsPerPoint.
    EXPECT_EQ(call.width, 100) << scale;
  }
}

// The same request in two narrower forms: one gives the context with text and rectangles, the
// other the text alone. Both give nullopt when there is no context.
TEST_F(EncodedImageRecognition, TheConvenienceFormsProjectTheReport) {
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("Hello")});
  const auto context = recognizeEncodedImageContext(png(), 1.0, 5000).get();
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->text, "Hello");
  EXPECT_EQ(recognizeEncodedImage(png(), 1.0, 5000).get(), "Hello");
  // The largest limit neither overflows the deadline nor the timer.
  EXPECT_EQ(recognizeEncodedImage(png(), 1.0, std::numeric_limits<std::int64_t>::max()).get(),
            "Hello");

  // An empty list is a successful pass that found no text, which these forms do not tell apart
  // from input that could not be read.
  fake->setResult(RecognitionLevel::fast, FakeTextRecognizer::Observations{});
  EXPECT_EQ(recognizeEncodedImageContext(png(), 1.0, 5000).get(), std::nullopt);
  EXPECT_EQ(recognizeEncodedImage(png(), 1.0, 5000).get(), std::nullopt);
  EXPECT_EQ(recognizeEncodedImage({}, 1.0, 5000).get(), std::nullopt);
}

TEST_F(EncodedImageRecognition, AFailedRecognitionIsReportedNotThrown) {
  fake->setResult(RecognitionLevel::fast, std::unexpected(recognizerFailure));
  const RecognitionReport report = answer(recognizeEncodedImageReport(png(), 1.0, 5000), 5000);
  EXPECT_EQ(report, (RecognitionReport{.accurateAttempts = 0,
                                       .errorDomain = recognizerFailure.domain,
                                       .errorCode = recognizerFailure.code}));
  // A failure returned by the recognizer lives in the report alone; the log line belongs to
  // requests ended by the limit or by the caller.
  EXPECT_EQ(engineLog().find("encoded-image"), std::string::npos);
}

TEST_F(EncodedImageRecognition, TheTimeLimitAnswersWhileARecognitionStalls) {
  // Set before the request, so that the pass cannot finish ahead of the 250 ms limit.
  fake->stall(RecognitionLevel::fast);
  const auto began = std::chrono::steady_clock::now();
  const RecognitionReport report = answer(recognizeEncodedImageReport(png(), 1.0, 250), 250);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2s);
  EXPECT_EQ(report,
            (RecognitionReport{.errorDomain = std::string(ocrErrorDomain), .errorCode = 1}));
  const std::string log = engineLog();
  // The newline is part of the pattern, so a code such as 10 would not pass for 1. A count of
  // exactly 1 also catches a line written twice.
  EXPECT_EQ(occurrences(log, std::string(failedLine) + "FocusedWindowOCRService.OCRError "
                                                       "errorCode=1\n"),
            1u)
      << log;

  // The scan that was left behind ends quietly once its pass returns.
  fake->setResult(RecognitionLevel::fast, std::vector{fakeObservation("late")});
  fake->release(RecognitionLevel::fast);
  waitForRecognitionWorkers();
  // Still one line: the late result adds no second failure entry.
  EXPECT_EQ(occurrences(engineLog(), "encoded-image failed"), 1u);
}

TEST_F(EncodedImageRecognition, StoppingTheCallerAnswersWithTheCancellationError) {
  fake->stall(RecognitionLevel::fast);
  std::stop_source stop;
  // The limit of 60 s lies far beyond the 10 s wait below, so an answer in time must come from the
  // stop request.
  auto future = recognizeEncodedImageReport(png(), 1.0, 60'000, stop.get_token());
  // Waits until the pass is inside the recognizer; an earlier stop would test a request that had
  // not yet reached it.
  fake->waitUntilStalled(RecognitionLevel::fast, 1);
  stop.request_stop();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const OCRErrorCode cancelled = cancellationError();
  EXPECT_EQ(future.get(),
            (RecognitionReport{.errorDomain = cancelled.domain, .errorCode = cancelled.code}));
  EXPECT_NE(engineLog().find(std::string(failedLine) + cancelled.domain), std::string::npos);
}

TEST_F(EncodedImageRecognition, AnAbandonedPassIsToldToStopAndGivesItsWorkerBack) {
  // A pass that only ends when told to: whichever side ends the race must tell it, or the
  // worker stays taken. The caller's stop comes long before the limit.
  fake->holdUntilStopped(RecognitionLevel::fast);
  struct Case {
    std::string name;
    std::int64_t timeoutMs;
    bool callerStops;
    OCRErrorCode expected;
  };
  for (const Case& c : {Case{"time limit", 250, false, errorCode(OCRError::timedOut)},
                        Case{"caller stop", 600'000, true, cancellationError()}}) {
    SCOPED_TRACE(c.name);
    // Calls made by earlier cases, which have all been stopped by now. The first case has 0 and
    // waits for 1 stopped pass, the second has 1 and waits for 2.
    const std::size_t before = fake->callCount(RecognitionLevel::fast);
    std::stop_source stop;
    auto future = recognizeEncodedImageReport(png(), 1.0, c.timeoutMs, stop.get_token());
    fake->waitUntilStalled(RecognitionLevel::fast, 1);
    if (c.callerStops) stop.request_stop();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    // At the limit the scan's own deadline and the gate's timer end together; either may
    // answer, and both answer with the time-limit error.
    const RecognitionReport report = future.get();
    EXPECT_FALSE(report.context.has_value());
    EXPECT_EQ(report.errorDomain, c.expected.domain);
    EXPECT_EQ(report.errorCode, c.expected.code);
    EXPECT_TRUE(fake->waitForStoppedPasses(RecognitionLevel::fast, before + 1, 10s));
    // The worker must be free again before the next case starts its own pass.
    waitForRecognitionWorkers();
  }
}

TEST_F(EncodedImageRecognition, ManyRequestsAtOnceEachGetTheirOwnAnswer) {
  // Answers with the width of the picture it was given, so a report delivered to the wrong request
  // shows the wrong number.
  fake->setHandler(RecognitionLevel::fast, [](const FakeTextRecognizer::Call& call) {
    return OCRResultOf<FakeTextRecognizer::Observations>(
        std::vector{fakeObservation(std::to_string(call.width))});
  });
  std::vector<std::future<RecognitionReport>> futures;
  // Twelve requests, widths 64 to 75, are started before the first answer is read, so that they
  // overlap.
  for (int width = 64; width < 64 + 12; ++width) {
    futures.push_back(recognizeEncodedImageReport(png(width, 40), 2.0, 10'000));
  }
  for (int width = 64; width < 64 + 12; ++width) {
    // Futures are stored in order of width: width 66 is at index 2.
    const RecognitionReport report = answer(std::move(futures[width - 64]), 10'000);
    ASSERT_TRUE(report.context.has_value());
    EXPECT_EQ(report.context->text, std::to_string(width));
  }
}

// The real recogniser behind the whole engine: warm-up, then one sample screenshot.
TEST(EncodedImageRecognitionWithTheRealRecognizer, WarmsUpAndReadsASample) {
  ostrel::testing::TemporaryHome home;
  installRecognizerRuntime(nullptr);  // the platform's recogniser, as a program starts with
  runPrewarmingToEnd();
  // Warm-up has to reach this state first, because the checks below expect the accurate recognizer
  // to have produced the text.
  ASSERT_EQ(recognitionState(), RecognitionState::accurateReady)
      << recognitionErrorDomain().value_or("") << " " << recognitionErrorCode().value_or(0);

  const std::string pngText =
      ostrel::testing::readFile(ostrel::testing::fixturePath("dialog_prefs_light_a_1x.png"));
  ASSERT_FALSE(pngText.empty());
  const auto truth = nlohmann::json::parse(
      ostrel::testing::readFile(ostrel::testing::fixturePath("dialog_prefs_light_a_1x.json")));
  const RecognitionReport report =
      recognizeEncodedImageReport({pngText.begin(), pngText.end()}, truth.at("scale"), 60'000)
          .get();
  ASSERT_TRUE(report.context.has_value()) << report.errorDomain.value_or("");
  EXPECT_EQ(report.context->recognizer, Recognizer::accurate);
  EXPECT_EQ(report.accurateAttempts, 1);
  EXPECT_EQ(report.errorDomain, std::nullopt);

  // Most words of the true text are read: 61 of its 67 when measured (the benchmark measures
  // the exact error rate).
  std::set<std::string> read;
  // Splits at white space into a set, so neither the order of the words nor the layout of the
  // lines matters.
  std::istringstream words(report.context->text);
  for (std::string word; words >> word;) read.insert(word);
  int total = 0;
  int found = 0;
  for (const auto& line : truth.at("lines")) {
    std::istringstream lineWords(line.at("text").get<std::string>());
    // Each word of the truth counts towards the total, repeats included, and a repeated word is
    // found each time if it was read once.
    for (std::string word; lineWords >> word; ++total) found += read.contains(word) ? 1 : 0;
  }
  // Integer arithmetic: with 67 words the bound is 67 * 8 / 10 = 53, so at least 54 must be found.
  EXPECT_GT(found, total * 8 / 10) << report.context->text;
}
