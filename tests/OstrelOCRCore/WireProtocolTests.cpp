/*
 * Pins down the bytes of the helper's wire protocol and how they are read back. A frame is a
 * four-byte big-endian length and that many bytes of JSON; a request may add a second length and a
 * PNG body. The encoding tests compare against literal bytes and the decoding tests feed literal
 * JSON, so an error shared by both directions cannot cancel out. The reading tests run over socket
 * pairs, where closing the writer stands for a peer that went away.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <limits>
#include <thread>

#include "OstrelOCRCore/WireProtocol.h"
#include "ostrel/UniqueFd.h"

using namespace OstrelOCRHelperSupport;
using FocusedWindowOCRService::NormalizedRect;
using FocusedWindowOCRService::RecognitionState;

namespace {

// The caller spells out the length prefix instead of having it computed from `json`, so that the
// encoder's own length is put to the test.
std::vector<std::uint8_t> framed(std::array<std::uint8_t, 4> prefix, std::string_view json) {
  // Sized once and filled, which also keeps GCC 12's -Warray-bounds from a false alarm on
  // the inlined insert.
  std::vector<std::uint8_t> bytes(prefix.size() + json.size());
  std::copy(prefix.begin(), prefix.end(), bytes.begin());
  std::copy(json.begin(), json.end(), bytes.begin() + prefix.size());
  return bytes;
}

// The two ends are owned separately: a test can reset `writer` alone, after which the reader gets
// what is still buffered and then the end of the stream.
struct SocketPair {
  ostrel::UniqueFd reader, writer;
  SocketPair() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    reader.reset(fds[0]);
    writer.reset(fds[1]);
  }
};

}  // namespace

// The prefix counts JSON bytes only: the ping header is 20 characters long, hence 0x14.
TEST(WireProtocol, WorkedExamplesAreByteExact) {
  EXPECT_EQ(*encodeFrame(RequestHeader{.v = 2, .cmd = "ping"}),
            framed({0, 0, 0, 0x14}, R"({"v":2,"cmd":"ping"})"));

  std::vector<std::uint8_t> png(900, 0xAB);
  RequestHeader recognize{
      .v = 2, .cmd = "recognize", .timeoutMs = 1500, .pointPixelScale = 1.5, .pngByteCount = 900};
  auto frame = *encodeFrame(recognize, png);
  auto expected = framed(
      {0, 0, 0, 0x53},
      R"({"v":2,"cmd":"recognize","timeoutMs":1500,"pointPixelScale":1.5,"pngByteCount":900})");
  // The PNG has its own length, 0x0384 = 3 * 256 + 132 = 900, matching pngByteCount. The first
  // prefix stays at 0x53 = 83, the JSON alone.
  expected.insert(expected.end(), {0, 0, 0x03, 0x84});
  expected.insert(expected.end(), png.begin(), png.end());
  EXPECT_EQ(frame, expected);

  Response ready{.v = 2, .ok = true, .ready = true, .state = RecognitionState::accurateReady};
  EXPECT_EQ(*encodeResponse(ready),
            framed({0, 0, 0, 0x36}, R"({"v":2,"ok":true,"ready":true,"state":"accurateReady"})"));
  EXPECT_EQ(*encodeResponse(Response{.v = 2, .ok = false, .error = "bad_header_len"}),
            framed({0, 0, 0, 0x2B}, R"({"v":2,"ok":false,"error":"bad_header_len"})"));
}

// The middle of the three lines has no rectangle. Its null must stay in the list, or the third
// rectangle would move to the second line.
TEST(WireProtocol, ResponseKeepsFieldOrderNullRectsAndIntegers) {
  Response full{
      .v = 2,
      .ok = true,
      .text = "a\nb\nc",
      .lineRects =
          std::vector<std::optional<NormalizedRect>>{NormalizedRect{0.5, 0.25, 0.125, 1},
                                                     std::nullopt, NormalizedRect{0, 0, 1, 1}},
      .recognizer = FocusedWindowOCRService::Recognizer::fast,
      .accurateAttempts = 0,
      .errorDomain = "d",
      .errorCode = -3,
      .ready = false,
      .state = RecognitionState::poisoned,
      .error = "e"};
  // Doubles keep a decimal point even when whole (1.0), while integer fields have none. The `\n`
  // in the raw literal is the JSON escape for the real line break in `text`.
  EXPECT_EQ(
      *encodeJSON(full),
      R"({"v":2,"ok":true,"text":"a\nb\nc","lineRects":[{"x":0.5,"y":0.25,"width":0.125,"height":1.0},null,)"
      R"({"x":0.0,"y":0.0,"width":1.0,"height":1.0}],"recognizer":"fast","accurateAttempts":0,)"
      R"("errorDomain":"d","errorCode":-3,"ready":false,"state":"poisoned","error":"e"})");
  EXPECT_EQ(decodeResponse(*encodeJSON(full)), full);
  // Unset fields are left out altogether, not written as null.
  EXPECT_EQ(*encodeJSON(Response{.v = 2, .ok = true}), R"({"v":2,"ok":true})");
}

// JSON has no notation for NaN or infinity, so encoding has to fail, also for a number deep inside
// lineRects.
TEST(WireProtocol, EncodingRefusesNonFiniteNumbers) {
  RequestHeader header{
      .v = 2, .cmd = "recognize", .pointPixelScale = std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(encodeFrame(header).has_value());
  Response response{.v = 2,
                    .ok = true,
                    .lineRects = std::vector<std::optional<NormalizedRect>>{
                        NormalizedRect{std::numeric_limits<double>::infinity(), 0, 1, 1}}};
  EXPECT_FALSE(encodeResponse(response).has_value());
}

// With the count absent, zero or negative, the frame is four bytes longer than its JSON: the one
// prefix, with no second length after it.
TEST(WireProtocol, PngPartFollowsOnlyForPositiveByteCount) {
  for (auto count : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0},
                     std::optional<std::int64_t>{-4}}) {
    auto frame = *encodeFrame(RequestHeader{.v = 2, .cmd = "ping", .pngByteCount = count});
    auto json = *encodeJSON(RequestHeader{.v = 2, .cmd = "ping", .pngByteCount = count});
    EXPECT_EQ(frame.size(), json.size() + 4);
  }
}

// Unknown members are ignored and null counts as absent, which is fine for the optional fields but
// not for `v` or `cmd`. Types are not converted: a quoted number, a boolean scale or a fractional
// timeout fails the whole header.
TEST(WireProtocol, HeaderDecodingRules) {
  struct Row {
    const char* json;
    bool decodes;
  };
  for (const Row& row : {
           Row{R"({"v":2,"cmd":"ping","extra":[1,2]})", true},
           Row{R"({"v":2,"cmd":"ping","timeoutMs":null,"pointPixelScale":null})", true},
           Row{R"({"v":2})", false},
           Row{R"({"cmd":"ping"})", false},
           Row{R"({"v":null,"cmd":"ping"})", false},
           Row{R"({"v":"2","cmd":"ping"})", false},
           Row{R"({"v":2,"cmd":7})", false},
           Row{R"({"v":2,"cmd":"ping","timeoutMs":"5"})", false},
           Row{R"({"v":2,"cmd":"ping","pointPixelScale":true})", false},
           Row{R"({"v":2,"cmd":"ping","timeoutMs":2.5})", false},
           Row{R"([1,2])", false},
           Row{R"({"v":2,"cmd":"ping")", false},
       }) {
    EXPECT_EQ(decodeRequestHeader(row.json).has_value(), row.decodes) << row.json;
  }
  // A whole number is accepted for the double field, and the timeout is too large for 32 bits, so
  // a narrower integer type would break this.
  auto header = *decodeRequestHeader(
      R"({"v":2,"cmd":"recognize","pointPixelScale":2,"timeoutMs":9000000000000})");
  EXPECT_EQ(header.pointPixelScale, 2.0);
  EXPECT_EQ(header.timeoutMs, 9000000000000);
}

// "ready" is a response field but not a state name, and the rectangle lacks its height. A null
// rectangle and an unknown member are both accepted.
TEST(WireProtocol, ResponseDecodingRejectsUnknownEnumsAndIncompleteRects) {
  EXPECT_FALSE(decodeResponse(R"({"v":2,"ok":true,"state":"ready"})").has_value());
  EXPECT_FALSE(decodeResponse(R"({"v":2,"ok":true,"recognizer":"best"})").has_value());
  EXPECT_FALSE(
      decodeResponse(R"({"v":2,"ok":true,"lineRects":[{"x":0,"y":0,"width":1}]})").has_value());
  EXPECT_TRUE(decodeResponse(R"({"v":2,"ok":true,"lineRects":[null],"other":1})").has_value());
}

TEST(WireProtocol, ReadingLengthsAndExactCounts) {
  {
    SocketPair pair;
    const std::uint8_t bytes[] = {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(writeAll(pair.writer.get(), bytes));
    // Each call takes exactly four bytes, so the second one starts at the 0xFF run. That value
    // must come back as unsigned 4294967295, not as -1.
    EXPECT_EQ(readUInt32(pair.reader.get()), 256);
    EXPECT_EQ(readUInt32(pair.reader.get()), 4294967295);
  }
  {
    SocketPair pair;
    pair.writer.reset();
    EXPECT_EQ(readExact(pair.reader.get(), 0)->size(), 0u);  // nothing read, even when closed
    EXPECT_EQ(readExact(pair.reader.get(), 1).error().helperError, HelperError::connectionClosed);
    // A negative count is reported as an invalid frame even though the peer is gone too.
    EXPECT_EQ(readExact(pair.reader.get(), -1).error().helperError, HelperError::invalidFrame);
  }
  {
    SocketPair pair;
    // Four separate writes with pauses make it likely that the reader gets less than it asked for
    // and has to go on. The thread is declared after `pair`, so it is joined before the
    // descriptors close.
    std::jthread trickle([fd = pair.writer.get()] {
      for (std::uint8_t byte : {0, 0, 0, 7}) {
        ::write(fd, &byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    EXPECT_EQ(readUInt32(pair.reader.get()), 7);
  }
  {
    SocketPair pair;
    const std::uint8_t partial[] = {0, 0};
    ASSERT_TRUE(writeAll(pair.writer.get(), partial));
    pair.writer.reset();
    // Two of four bytes are not a short number: the end of the stream in mid-value is an error.
    EXPECT_EQ(readUInt32(pair.reader.get()).error().helperError, HelperError::connectionClosed);
  }
}

TEST(WireProtocol, LongBodiesArriveWholeWhateverTheirPieces) {
  // Bodies that cross the reader's growth steps, written in uneven pieces by a slow peer.
  for (std::size_t size :
       {std::size_t{1}, std::size_t{65'536}, std::size_t{65'537}, std::size_t{3'000'001}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> body(size);
    // `i * 7` alone would repeat every 256 bytes. The slowly growing `i / 251` shifts the pattern,
    // so byte 256 is 1 where byte 0 is 0, and lost or swapped blocks show up.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    SocketPair pair;
    // Writing needs its own thread, because a body larger than the socket buffer would block
    // writeAll until someone reads.
    std::jthread writer([&, fd = pair.writer.get()] {
      std::size_t sent = 0;
      // Pieces grow as 1, 4, 13, 40 and so on, and the last is cut to what remains.
      for (std::size_t piece = 1; sent < body.size(); piece = piece * 3 + 1) {
        const std::size_t n = std::min(piece, body.size() - sent);
        ASSERT_TRUE(writeAll(fd, std::span(body).subspan(sent, n)));
        sent += n;
      }
    });
    auto read = readExact(pair.reader.get(), static_cast<std::int64_t>(size));
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == body);
  }
  // An announcement far beyond what arrives ends as a closed connection, not a wait.
  SocketPair pair;
  const std::vector<std::uint8_t> some(10, 1);
  // Ten bytes fit in the socket buffer, so this write can finish before anyone reads.
  ASSERT_TRUE(writeAll(pair.writer.get(), some));
  pair.writer.reset();
  EXPECT_EQ(readExact(pair.reader.get(), 79'999'999).error().helperError,
            HelperError::connectionClosed);
}
