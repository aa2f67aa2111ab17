#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "HelperProcess.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "TemporaryHome.h"

using namespace ostrel::testing;
using namespace OstrelOCRHelperSupport;

namespace {

std::filesystem::path socketIn(const TemporaryHome& home) {
  return home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.sock";
}

ProtocolResult<Response> recognize(const TemporaryHome& home, const std::string& sample,
                                   std::optional<double> scale, std::int64_t timeoutMs = 60'000) {
  auto png = readBytes(fixturePath(sample));
  return exchange(socketIn(home),
                  RequestHeader{.v = 2,
                                .cmd = "recognize",
                                .timeoutMs = timeoutMs,
                                .pointPixelScale = scale,
                                .pngByteCount = static_cast<std::int64_t>(png.size())},
                  png, 90s);
}

// Character error rate of the reply against the sample's truth, lines in screen order; with
// `asReturned` the reply's lines keep the order the helper gave them.
double characterErrorRate(const TemporaryHome& home, const std::string& sampleJSON,
                          const Response& reply, bool asReturned = false) {
  const auto replyFile = home.path() / "reply.json";
  std::ofstream(replyFile) << encodeJSON(reply).value();
  const std::string command = "python3 '" + std::string(OSTREL_TEST_SOURCE_DIR) +
                              "/line_order_cer.py' '" + fixturePath(sampleJSON).string() + "' '" +
                              replyFile.string() + "'" + (asReturned ? " --as-returned" : "");
  FILE* pipe = ::popen(command.c_str(), "r");
  double rate = 1.0;
  if (pipe && std::fscanf(pipe, "%lf", &rate) != 1) rate = 1.0;
  if (pipe) ::pclose(pipe);
  return rate;
}

std::ptrdiff_t occurrences(const std::string& text, const std::string& phrase) {
  std::ptrdiff_t found = 0;
  for (auto at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + 1)) {
    ++found;
  }
  return found;
}

std::size_t wordCount(const std::string& text) {
  std::istringstream in(text);
  return static_cast<std::size_t>(
      std::distance(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()));
}

Response waitUntilReady(const TemporaryHome& home) {
  Response status;
  for (int i = 0; i < 300; ++i) {
    auto reply = exchange(socketIn(home), RequestHeader{.v = 2, .cmd = "ready"}, std::nullopt, 10s);
    if (reply) status = *reply;
    if (status.state && *status.state != FocusedWindowOCRService::RecognitionState::warming) break;
    std::this_thread::sleep_for(100ms);
  }
  return status;
}

}  // namespace

TEST(HelperRecognition, ReadsAScreenshotWithLineRectanglesOnceWarm) {
  TemporaryHome home;
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  Response status = waitUntilReady(home);
  EXPECT_EQ(encodeJSON(status).value(),
            R"({"v":2,"ok":true,"ready":true,"state":"accurateReady"})");

  auto reply = recognize(home, "dialog_prefs_light_a_1x.png", 1.0);
  ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
  ASSERT_TRUE(reply->ok);
  ASSERT_TRUE(reply->text.has_value());
  EXPECT_EQ(reply->recognizer, FocusedWindowOCRService::Recognizer::accurate);
  EXPECT_EQ(reply->accurateAttempts, 1);
  ASSERT_TRUE(reply->lineRects.has_value());
  EXPECT_EQ(
      reply->lineRects->size(),
      static_cast<std::size_t>(std::count(reply->text->begin(), reply->text->end(), '\n') + 1));
  for (const auto& rect : *reply->lineRects) {
    ASSERT_TRUE(rect.has_value());
    EXPECT_TRUE(rect->x >= 0 && rect->y >= 0 && rect->x + rect->width <= 1.0000001 &&
                rect->y + rect->height <= 1.0000001);
  }
  // Measured on this fixture: 5.0% here (5.6% at scale 2), the tesseract command line 5.6%
  // (5.9%). The bound leaves room for the recogniser's noise and catches a broken pipeline
  // (wrong colours, flipped boxes, lost lines).
  EXPECT_LT(characterErrorRate(home, "dialog_prefs_light_a_1x.json", *reply), 0.09);

  // The same window at scale 2 reads as well.
  auto retina = recognize(home, "dialog_prefs_light_a_2x.png", 2.0);
  ASSERT_TRUE(retina.has_value() && retina->ok && retina->text);
  EXPECT_LT(characterErrorRate(home, "dialog_prefs_light_a_2x.json", *retina), 0.09);

  // "prewarm" after the warm-up changes nothing.
  auto prewarm =
      exchange(socketIn(home), RequestHeader{.v = 2, .cmd = "prewarm"}, std::nullopt, 10s);
  ASSERT_TRUE(prewarm.has_value());
  EXPECT_EQ(prewarm->state, FocusedWindowOCRService::RecognitionState::accurateReady);
}

// Windows the corpus generator drew, read through the real helper: what users most need from
// them is there (light text on dark buttons and banners, whole lines of a capture read as
// tiles), lines come back in the window's order, and nothing is read twice. Error bounds sit
// a few points above what was measured on each file (in brackets).
TEST(HelperRecognition, FixtureWindowsComeBackWholeOnceAndInOrder) {
  struct Case {
    std::string sample;
    double maxErrorRate;
    std::vector<std::string> phrases;  // each at least as often as listed
    bool oneColumn = false;
  };
  const std::vector<Case> cases = {
      // 68 lines in one region taller than 67 line heights [2.3%; 1.7% as returned].
      {"terminal_68_lines_dark_1x", 0.06, {"Filesystem Size Used Avail Use% Mounted on"}, true},
      // [1.2%, 1.3%]
      {"onboarding_light_1x", 0.06, {"Grant access", "Continue for now", "Open System Settings"}},
      {"onboarding_dark_1x", 0.06, {"Grant access", "Continue for now", "Open System Settings"}},
      // [0.3%]
      {"banner_root_warning_light_1x",
       0.04,
       {"Warning: you are using the root account. You may harm your system."}},
      // The chosen category, on a red bar, and the page's heading both say "Meeting" [2.2%].
      {"settings_dark_a_1x", 0.06, {"Meeting", "Meeting", "Velvet receipt"}},
      // 2880 x 1800 at scale 2: read as overlapping tiles [11.1%; the CLI 13%].
      {"board_fullscreen_light_2x", 0.15, {"Careful comment board"}},
  };
  TemporaryHome home;
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  ASSERT_EQ(waitUntilReady(home).state, FocusedWindowOCRService::RecognitionState::accurateReady);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const auto truthJSON = nlohmann::json::parse(readFile(fixturePath(c.sample + ".json")));
    std::string truthText;
    for (const auto& line : truthJSON["lines"]) truthText += line["text"].get<std::string>() + "\n";
    auto reply = recognize(home, c.sample + ".png", truthJSON["scale"].get<double>());
    ASSERT_TRUE(reply.has_value()) << localizedDescription(reply.error());
    ASSERT_TRUE(reply->ok && reply->text.has_value());
    const std::string& text = *reply->text;
    for (const std::string& phrase : c.phrases) {
      EXPECT_GE(occurrences(text, phrase), std::ranges::count(c.phrases, phrase))
          << phrase << " missing from:\n"
          << text;
    }
    const double rate = characterErrorRate(home, c.sample + ".json", *reply);
    EXPECT_LT(rate, c.maxErrorRate);
    // Read once: no more words than the window shows, give or take stray marks.
    EXPECT_LE(wordCount(text), wordCount(truthText) * 21 / 20 + 2);
    // In order: a window of one column (the terminal) scores as well with its lines as the
    // helper returned them, where a swapped pair of lines costs both lines.
    if (c.oneColumn) {
      EXPECT_LT(characterErrorRate(home, c.sample + ".json", *reply, true), c.maxErrorRate);
    }
  }
}

// The claimed density only plans the regions: the text's own size decides how it is read.
TEST(HelperRecognition, AnyClaimedDensityReadsLikeTheTrueOne) {
  TemporaryHome home;
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  ASSERT_EQ(waitUntilReady(home).state, FocusedWindowOCRService::RecognitionState::accurateReady);
  for (const auto& [sample, trueScale] :
       {std::pair<std::string, double>{"dialog_prefs_light_a_1x", 1.0},
        {"settings_dark_a_1x", 1.0},
        {"dialog_prefs_light_a_2x", 2.0}}) {
    SCOPED_TRACE(sample);
    auto truth = recognize(home, sample + ".png", trueScale);
    ASSERT_TRUE(truth.has_value() && truth->ok && truth->text);
    const double trueRate = characterErrorRate(home, sample + ".json", *truth);
    for (std::optional<double> claimed : {std::optional<double>{}, {1.0}, {2.0}, {3.0}}) {
      SCOPED_TRACE(claimed ? std::to_string(*claimed) : "absent");
      auto reply = recognize(home, sample + ".png", claimed);
      ASSERT_TRUE(reply.has_value() && reply->ok && reply->text);
      EXPECT_NEAR(characterErrorRate(home, sample + ".json", *reply), trueRate, 0.01);
    }
  }
}

TEST(HelperRecognition, MissingModelPoisonsTheAccurateLevelAndTheHelperKeepsAnswering) {
  TemporaryHome home;
  HelperProcess helper(
      {.environment = {{"OSTREL_TESSDATA_DIR", (home.path() / "no-model").string()}}});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  Response status = waitUntilReady(home);
  EXPECT_EQ(status.state, FocusedWindowOCRService::RecognitionState::poisoned);
  EXPECT_EQ(status.ready, false);
  EXPECT_TRUE(status.errorDomain.has_value() && status.errorCode.has_value());

  auto reply = recognize(home, "dialog_prefs_light_a_1x.png", 1.0);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok);
  EXPECT_FALSE(reply->text.has_value());
  EXPECT_EQ(reply->accurateAttempts, 0);
  EXPECT_TRUE(reply->errorDomain.has_value());
}

TEST(HelperRecognition, ImageThatIsNotAPngIsAnEmptyResult) {
  TemporaryHome home;
  HelperProcess helper({});
  ASSERT_TRUE(waitForFile(home.dataHome() / "ostrel-dev/OCRHelper/ocr-helper.pid"));
  // A PNG header that declares 40000 x 40000 pixels, and plain garbage.
  std::vector<std::uint8_t> huge{0x89, 'P',  'N', 'G', '\r', '\n', 0x1A, '\n', 0,    0, 0,
                                 13,   'I',  'H', 'D', 'R',  0,    0,    0x9C, 0x40, 0, 0,
                                 0x9C, 0x40, 8,   6,   0,    0,    0,    0,    0,    0, 0};
  for (const auto& bytes : {huge, std::vector<std::uint8_t>(1000, 0x41)}) {
    auto reply = exchange(
        socketIn(home),
        RequestHeader{
            .v = 2, .cmd = "recognize", .pngByteCount = static_cast<std::int64_t>(bytes.size())},
        bytes, 30s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok);
    EXPECT_FALSE(reply->text.has_value());
    EXPECT_EQ(reply->accurateAttempts, 0);
    EXPECT_FALSE(reply->errorDomain.has_value());
  }
}
