// The wire protocol's bounds on what a peer sends: JSON nesting, and one deadline for a whole
// read or write however the bytes trickle.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "OstrelOCRCore/WireProtocol.h"
#include "ostrel/UniqueFd.h"

using namespace OstrelOCRHelperSupport;
using namespace std::chrono_literals;

namespace {

std::string nested(std::size_t depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(WireProtocolLimits, HeadersAreDecodedWithinADepthAndKeepOnlyTheirOwnFields) {
  struct Case {
    std::string name;
    std::string json;
    bool decodes;
  };
  const std::string ping = R"("v":2,"cmd":"ping")";
  const std::vector<Case> cases{
      {"extra member at the deepest allowed level",
       "{" + ping + R"(,"x":)" + nested(maxJSONDepth - 1) + "}", true},
      {"one level deeper", "{" + ping + R"(,"x":)" + nested(maxJSONDepth) + "}", false},
      {"a 999,990-byte nest", "{" + ping + R"(,"x":)" + nested(499'990) + "}", false},
      {"nested objects",
       "{" + ping + R"(,"x":)" +
           [] {
             std::string text;
             for (int i = 0; i < 40; ++i) text += R"({"a":)";
             return text + "1" + std::string(40, '}');
           }() +
           "}",
       false},
      {"a wide member",
       "{" + ping + R"(,"x":[)" +
           [] {
             std::string text = "[]";
             for (int i = 0; i < 100'000; ++i) text += ",[]";
             return text;
           }() +
           "]}",
       true},
      {"a top-level array", "[" + ping + "]", false},
      {"a field that is an array", R"({"v":2,"cmd":["ping"]})", false},
      {"a field that is an object", R"({"v":{"n":2},"cmd":"ping"})", false},
      {"trailing garbage", "{" + ping + "}x", false},
  };
  for (const Case& c : cases) {
    auto header = decodeRequestHeader(c.json);
    EXPECT_EQ(header.has_value(), c.decodes) << c.name;
    if (header) {
      EXPECT_EQ(header->cmd, "ping") << c.name;
    } else {
      EXPECT_EQ(header.error().helperError, HelperError::invalidFrame) << c.name;
    }
  }
  // The last of a repeated field counts, as when the header is parsed whole.
  auto repeated = decodeRequestHeader(R"({"v":2,"cmd":"ping","cmd":"ready","timeoutMs":null})");
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->cmd, "ready");
  EXPECT_FALSE(repeated->timeoutMs.has_value());
  EXPECT_NE(
      localizedDescription(decodeRequestHeader(cases[1].json).error()).find("nested deeper than"),
      std::string::npos);

  // A response from the helper is held to the same depth.
  EXPECT_TRUE(decodeResponse(R"({"v":2,"ok":true,"x":)" + nested(20) + "}").has_value());
  EXPECT_FALSE(decodeResponse(R"({"v":2,"ok":true,"x":)" + nested(100'000) + "}").has_value());
}

struct SocketPair {
  SocketPair() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ours = ostrel::UniqueFd(pair[0]);
    peer = ostrel::UniqueFd(pair[1]);
  }
  ostrel::UniqueFd ours;
  ostrel::UniqueFd peer;
};

TEST(WireProtocolLimits, OneDeadlineBoundsAWholeReadAndWrite) {
  SocketPair dripping;

  // A peer that drips a byte every 50 ms never lets a single read time out, but the whole
  // read of 100 bytes ends at its deadline.
  std::jthread dripper([&](std::stop_token stop) {
    for (int i = 0; i < 100 && !stop.stop_requested(); ++i) {
      const std::uint8_t byte = 'x';
      if (::send(dripping.peer.get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(50ms);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  auto read = readExact(dripping.ours.get(), 100, ostrel::bootDeadlineAfter(400));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().posixError, ETIMEDOUT);
  EXPECT_LT(took, 2s);
  dripper.request_stop();
  dripper.join();

  // A peer that never reads: a write larger than the socket takes ends at its deadline too.
  SocketPair deaf;
  const std::vector<std::uint8_t> big(32 * 1024 * 1024, 0x42);
  auto written = writeAll(deaf.ours.get(), big, ostrel::bootDeadlineAfter(300));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().posixError, ETIMEDOUT);

  // Without a deadline, bytes that all arrive are read as before.
  SocketPair prompt;
  const std::vector<std::uint8_t> reply{0, 0, 0, 2, '{', '}'};
  ASSERT_TRUE(writeAll(prompt.peer.get(), reply).has_value());
  auto length = readUInt32(prompt.ours.get(), ostrel::bootDeadlineAfter(5000));
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(*length, 2);
}

}  // namespace
