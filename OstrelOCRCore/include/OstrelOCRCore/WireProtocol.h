#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "ostrel/BootClock.h"

// Framing and JSON records of the OCR helper's socket: one request frame, one response frame.
namespace OstrelOCRHelperSupport {

enum class HelperError { invalidFrame, connectionClosed, helperUnavailable, badResponse };

// A protocol failure: one of ours, or the errno of a failed system call.
struct ProtocolError {
  std::optional<HelperError> helperError;
  int posixError = 0;
  std::string detail;  // decoder message or circumstance, when there is one
  friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
};
std::string localizedDescription(const ProtocolError& error);

template <class T>
using ProtocolResult = std::expected<T, ProtocolError>;

struct RequestHeader {
  std::int64_t v = 0;
  std::string cmd;
  std::optional<std::int64_t> timeoutMs;
  std::optional<double> pointPixelScale;
  std::optional<std::int64_t> pngByteCount;
  // Additions a helper without them ignores, and that change no reply unless given: the
  // models to read with ("deu+eng"), and whether to send each line's words.
  std::optional<std::string> languages;
  std::optional<bool> words;
  friend bool operator==(const RequestHeader&, const RequestHeader&) = default;
};

struct Response {
  std::int64_t v = 0;
  bool ok = false;
  std::optional<std::string> text;
  std::optional<std::vector<std::optional<FocusedWindowOCRService::NormalizedRect>>> lineRects;
  std::optional<FocusedWindowOCRService::Recognizer> recognizer;
  std::optional<std::int64_t> accurateAttempts;
  std::optional<std::string> errorDomain;
  std::optional<std::int64_t> errorCode;
  std::optional<bool> ready;
  std::optional<FocusedWindowOCRService::RecognitionState> state;
  std::optional<std::string> error;
  // Only when the request asked for words: one list per entry of `lineRects`.
  std::optional<std::vector<std::vector<FocusedWindowOCRService::RecognizedWord>>> lineWords;
  friend bool operator==(const Response&, const Response&) = default;
};

// Compact JSON, fields in declaration order, absent optionals left out.
ProtocolResult<std::string> encodeJSON(const RequestHeader& header);
ProtocolResult<std::string> encodeJSON(const Response& response);
// Headers and responses nested deeper than this are refused before they are parsed.
inline constexpr int maxJSONDepth = 32;
// Decoding keeps only the header's own fields: whatever else a header holds costs nothing
// beyond its bytes.
ProtocolResult<RequestHeader> decodeRequestHeader(std::string_view json);
ProtocolResult<Response> decodeResponse(std::string_view json);

// Length-prefixed request frame; a PNG part follows only when `png` is given.
ProtocolResult<std::vector<std::uint8_t>> encodeFrame(
    const RequestHeader& header, std::optional<std::span<const std::uint8_t>> png = std::nullopt);
ProtocolResult<std::vector<std::uint8_t>> encodeResponse(const Response& response);

// The instant by which a read or write must be done; none waits as long as the peer does.
using IoDeadline = std::optional<ostrel::BootClock::time_point>;

// Blocking reads from a stream descriptor. readUInt32 widens the big-endian value. A read
// still short of its bytes at `deadline` fails with ETIMEDOUT, however the bytes trickle in.
ProtocolResult<std::int64_t> readUInt32(int fd, IoDeadline deadline = std::nullopt);
ProtocolResult<std::vector<std::uint8_t>> readExact(int fd, std::int64_t count,
                                                    IoDeadline deadline = std::nullopt);
// Writes every byte (retrying short writes and EINTR); never raises SIGPIPE. A socket that
// has not taken every byte at `deadline` fails with ETIMEDOUT.
ProtocolResult<void> writeAll(int fd, std::span<const std::uint8_t> bytes,
                              IoDeadline deadline = std::nullopt);

}  // namespace OstrelOCRHelperSupport
