#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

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
                                   double scale, std::int64_t timeoutMs = 60'000) {
  auto png = readBytes(fixturePath(sample));
  return exchange(socketIn(home),
                  RequestHeader{.v = 2,
                                .cmd = "recognize",
                                .timeoutMs = timeoutMs,
                                .pointPixelScale = scale,
                                .pngByteCount = static_cast<std::int64_t>(png.size())},
                  png, 90s);
}

// Character error rate of the reply against the sample's truth, lines in screen order.
double characterErrorRate(const TemporaryHome& home, const std::string& sampleJSON,
                          const Response& reply) {
  const auto replyFile = home.path() / "reply.json";
  std::ofstream(replyFile) << encodeJSON(reply).value();
  const std::string command = "python3 '" + std::string(OSTREL_TEST_SOURCE_DIR) +
                              "/line_order_cer.py' '" + fixturePath(sampleJSON).string() + "' '" +
                              replyFile.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  double rate = 1.0;
  if (pipe && std::fscanf(pipe, "%lf", &rate) != 1) rate = 1.0;
  if (pipe) ::pclose(pipe);
  return rate;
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
