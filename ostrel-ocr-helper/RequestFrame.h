#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "OstrelOCRCore/WireProtocol.h"

// One request frame as the helper reads it from a connection: the limits the helper enforces
// on the lengths, then the header and the image.
namespace OCRHelperRequestFrame {

inline constexpr std::int64_t maxHeaderLength = 999'999;
inline constexpr std::int64_t maxPNGLength = 79'999'999;

struct RequestFrame {
  OstrelOCRHelperSupport::RequestHeader header;
  std::optional<std::vector<std::uint8_t>> png;  // present when pngByteCount is 1 or more
};

// A length the helper refuses with a reply: "bad_header_len" or "bad_png_length".
struct LengthRefused {
  std::string_view errorWord;
};

// Why no request came out of the stream: a refused length (the client gets the error reply),
// or a broken frame (the connection closes without one).
using FrameFailure = std::variant<LengthRefused, OstrelOCRHelperSupport::ProtocolError>;

// Reads one frame. The header's bytes are not read when its length is refused, nor the
// image's when its length is. A frame not complete at `deadline` fails with ETIMEDOUT.
std::expected<RequestFrame, FrameFailure> readRequestFrame(
    int fd, OstrelOCRHelperSupport::IoDeadline deadline = std::nullopt);

}  // namespace OCRHelperRequestFrame
