#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"

namespace FocusedWindowOCRService {

// Decodes a PNG. The header is read first: an image over Bitmap::maxSide on a side or over
// Bitmap::maxPixels in all is refused before any pixel memory is taken. Nothing on failure.
std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes);
// Encodes as 8-bit RGBA PNG (straight alpha). Nothing on failure.
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

}  // namespace FocusedWindowOCRService
