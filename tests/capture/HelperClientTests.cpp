// The OCR helper client against a scripted peer on a real Unix-domain socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "HelperImageRecognizer.h"
#include "OstrelOCRCore/FocusedWindowCapture.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "OstrelOCRCore/WireProtocol.h"
#include "TemporaryHome.h"
#include "UnixListener.h"
#include "ostrel/UniqueFd.h"

namespace {

using namespace FocusedWindowOCRService;
using namespace OstrelOCRHelperSupport;

// Accepts one connection, reads one request frame and answers with `reply` (raw bytes; none
// closes at once; nothing at all keeps the connection open until the peer is destroyed).
class ScriptedHelper {
 public:
  // The listener is bound before the thread starts and before the constructor returns, so a client
  // that connects straight afterwards finds a listening socket even if the thread has not yet
  // reached accept.
  ScriptedHelper(std::filesystem::path path, std::optional<std::vector<std::uint8_t>> reply,
                 bool silent = false)
      : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    listener_ = ostrel::testing::listenAt(path_, 4);
    EXPECT_TRUE(listener_);
    thread_ = std::jthread([this, reply = std::move(reply), silent](std::stop_token stop) {
      // Blocks until a client connects. When the destructor shuts the listener down first, accept
      // fails and the thread ends without having served anyone.
      ostrel::UniqueFd connection(::accept(listener_.get(), nullptr, nullptr));
      if (!connection) return;
      auto length = readUInt32(connection.get());
      if (!length) return;
      auto json = readExact(connection.get(), *length);
      if (!json) return;
      // An undecodable header becomes a default RequestHeader, so the test fails on its comparison
      // instead of the thread reading an empty optional.
      header =
          decodeRequestHeader(std::string(json->begin(), json->end())).value_or(RequestHeader{});
      // The image follows as a second length-prefixed block, and only when the header announces
      // one. Waiting for it otherwise would block on a client that has nothing more to send.
      if (header.pngByteCount.value_or(0) > 0) {
        auto pngLength = readUInt32(connection.get());
        if (pngLength)
          png = readExact(connection.get(), *pngLength).value_or(std::vector<std::uint8_t>{});
      }
      // Returning closes the connection, which the client would see as a hang-up, so the silent
      // helper stays in this loop until the destructor requests a stop.
      if (silent) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
      if (reply) (void)writeAll(connection.get(), *reply);
    });
  }
  // The stop request ends the silent loop and the shutdown wakes a pending accept. Both must come
  // before the members are destroyed, because the jthread's destructor joins.
  ~ScriptedHelper() {
    thread_.request_stop();
    ::shutdown(listener_.get(), SHUT_RDWR);
  }

  // The thread fills header and png without a lock, before it writes the reply. Read them only
  // once the client has that reply.
  RequestHeader header;
  std::vector<std::uint8_t> png;

 private:
  std::filesystem::path path_;
  ostrel::UniqueFd listener_;
  // Declared last so that it is destroyed first: the thread is joined while the listener, header
  // and png it uses still exist.
  std::jthread thread_;
};

std::vector<std::uint8_t> responseFrame(const Response& response) {
  return *encodeResponse(response);
}

// Builds a frame by hand so that malformed bodies can be sent. The length prefix is four bytes,
// most significant first, with only the last one filled in: "<html>" gives 0, 0, 0, 6. The body
// must therefore stay under 256 bytes.
std::vector<std::uint8_t> rawFrame(const std::string& json) {
  std::string frame(3, '\0');
  frame.push_back(static_cast<char>(json.size()));
  frame += json;
  return {frame.begin(), frame.end()};
}

class HelperClient : public ::testing::Test {
 protected:
  std::filesystem::path socketPath() const { return home.path() / "helper.sock"; }
  ostrel::testing::TemporaryHome home;
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 1, 2, 3};
};

TEST_F(HelperClient, SendsTheRecognizeFrameAndTurnsTheReplyIntoAReport) {
  Response reply{.v = 2, .ok = true};
  reply.text = "Hello\nWorld";
  // One entry per line of text; the second line has no rectangle, and that gap must survive into
  // the report.
  reply.lineRects =
      std::vector<std::optional<NormalizedRect>>{NormalizedRect{0, 0.5, 1, 0.2}, std::nullopt};
  reply.recognizer = Recognizer::fast;
  reply.accurateAttempts = 0;
  reply.errorDomain = "Poison";
  reply.errorCode = 3;
  reply.ready = false;
  reply.state = RecognitionState::poisoned;
  ScriptedHelper helper(socketPath(), responseFrame(reply));
  RecognitionReport report = recognizeWithHelper(socketPath(), png, 1.5, 1200);

  EXPECT_EQ(helper.header, (RequestHeader{.v = 2,
                                          .cmd = "recognize",
                                          .timeoutMs = 1200,
                                          .pointPixelScale = 1.5,
                                          .pngByteCount = 7}));
  EXPECT_EQ(helper.png, png);
  EXPECT_EQ(report, (RecognitionReport{
                        FocusedWindowContext{"Hello\nWorld", *reply.lineRects, Recognizer::fast}, 0,
                        "Poison", 3}));
}

TEST_F(HelperClient, AHelperThatCannotAnswerGivesAFailureReport) {
  const std::string ours(helperClientErrorDomain);
  struct Case {
    const char* name;
    // The outer optional decides whether a helper runs, the inner one whether it sends anything.
    // An engaged outer with an empty inner is a helper that reads the request and hangs up.
    std::optional<std::optional<std::vector<std::uint8_t>>> reply;  // nothing: no helper at all
    std::string domain;
    std::int64_t code;
  };
  const std::vector<Case> cases{
      {"nobody listens", std::nullopt, ours,
       static_cast<std::int64_t>(HelperError::helperUnavailable)},
      {"closes without a reply", std::optional<std::vector<std::uint8_t>>(), ours,
       static_cast<std::int64_t>(HelperError::connectionClosed)},
      {"answers garbage", rawFrame("{\"v\":2,\"ok\":\"yes\"}"), ours,
       static_cast<std::int64_t>(HelperError::badResponse)},
      {"answers something that is not JSON", rawFrame("<html>"), ours,
       static_cast<std::int64_t>(HelperError::badResponse)},
      {"its own time limit ran out",
       responseFrame(Response{
           .v = 2, .ok = false, .errorDomain = "timeout", .errorCode = 0, .error = "timeout"}),
       "timeout", 0},
      {"refuses the request", responseFrame(Response{.v = 2, .ok = false, .error = "missing_png"}),
       "missing_png", 0},
  };
  for (const auto& c : cases) {
    // Scoped to the loop body, so each helper is joined and its listener closed before the next
    // case listens at the same path.
    std::optional<ScriptedHelper> helper;
    if (c.reply) helper.emplace(socketPath(), *c.reply);
    RecognitionReport report = recognizeWithHelper(socketPath(), png, 1, 1000);
    EXPECT_EQ(report, (RecognitionReport{std::nullopt, std::nullopt, c.domain, c.code})) << c.name;
  }
}

TEST_F(HelperClient, ASilentHelperIsGivenUpAfterItsOwnLimitAndGrace) {
  ScriptedHelper helper(socketPath(), std::nullopt, /*silent=*/true);
  const auto start = std::chrono::steady_clock::now();
  RecognitionReport report = recognizeWithHelper(socketPath(), png, 1, 100);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(report.errorDomain, std::optional<std::string>(helperClientErrorDomain));
  EXPECT_FALSE(report.context.has_value());
  // The limit is raised to the helper's 250 ms, plus the helper's 2000 ms grace and slack.
  EXPECT_EQ(helperReplyWaitMs(100), 2750);
  // 250 + 2000 leaves 500 ms of slack in the 2750. Only a lower bound is checked, so a slow
  // machine cannot fail this.
  EXPECT_GE(waited, std::chrono::milliseconds(2750));
}

TEST_F(HelperClient, TheInstalledRecognizerTalksToTheChannelsSocket) {
  Response reply{.v = 2, .ok = true};
  reply.text = "From the helper";
  reply.lineRects = std::vector<std::optional<NormalizedRect>>{std::nullopt};
  reply.accurateAttempts = 1;
  // Listens at the channel's own socket path instead of the fixture's, so the reply arrives only
  // if the recognizer works out the same path from the channel.
  ScriptedHelper helper(socketURL(ostrel::Channel::staging), responseFrame(reply));
  RemoteImageRecognizer recognizer = ocrHelperImageRecognizer(ostrel::Channel::staging);
  RecognitionReport report = recognizer(png, 2, 800).get();
  ASSERT_TRUE(report.context.has_value());
  EXPECT_EQ(report.context->text, "From the helper");
  EXPECT_EQ(report.accurateAttempts, 1);
  EXPECT_EQ(helper.header.pointPixelScale, 2.0);
}

}  // namespace
