/*
 * Reads a frame in the order it lies on the wire: header length, header, then image length and
 * image if the header announces one. The first failure ends the reading, and all reads share one
 * deadline.
 */
#include "RequestFrame.h"

#include <string>
#include <utility>

namespace OCRHelperRequestFrame {

using namespace OstrelOCRHelperSupport;

std::expected<RequestFrame, FrameFailure> readRequestFrame(int fd, IoDeadline deadline) {
  auto headerLength = readUInt32(fd, deadline);
  if (!headerLength) return std::unexpected(headerLength.error());
  // Tested before the read, so a peer cannot request an arbitrarily large header.
  if (*headerLength < 1 || *headerLength > maxHeaderLength) {
    return std::unexpected(LengthRefused{"bad_header_len"});
  }
  auto headerBytes = readExact(fd, *headerLength, deadline);
  if (!headerBytes) return std::unexpected(headerBytes.error());
  auto header = decodeRequestHeader(
      std::string_view(reinterpret_cast<const char*>(headerBytes->data()), headerBytes->size()));
  if (!header) return std::unexpected(header.error());

  RequestFrame frame{.header = std::move(*header)};
  const std::optional<std::int64_t> announced = frame.header.pngByteCount;
  // With an absent, zero or negative count, no image length is read and `png` stays empty.
  if (announced && *announced >= 1) {
    auto pngLength = readUInt32(fd, deadline);
    if (!pngLength) return std::unexpected(pngLength.error());
    // The length is given twice and must agree: 5000 in the header and 4999 here is refused.
    if (*pngLength != *announced || *announced > maxPNGLength) {
      return std::unexpected(LengthRefused{"bad_png_length"});
    }
    auto bytes = readExact(fd, *pngLength, deadline);
    if (!bytes) return std::unexpected(bytes.error());
    frame.png = std::move(*bytes);
  }
  return frame;
}

}  // namespace OCRHelperRequestFrame
