#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace FocusedWindowOCRService {

// The size a PNG's header declares, read from its first chunk without decoding anything;
// nothing when the bytes do not start like a PNG.
struct DeclaredImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};
std::optional<DeclaredImageSize> declaredPNGSize(std::span<const std::uint8_t> encoded);

// What recognising an encoded image may hold at its peak, from the size its header declares:
// the decoded pixels (four bytes each) and the prepared copies of the largest region the scan
// reads. Bytes that declare no image cost a token amount: they will not decode.
std::uint64_t estimatedWorkBytes(std::span<const std::uint8_t> encoded, double pointPixelScale);

}  // namespace FocusedWindowOCRService
