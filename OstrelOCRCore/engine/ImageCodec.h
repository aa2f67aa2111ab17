#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"

namespace FocusedWindowOCRService {

// Decodes a PNG into a bitmap of `format`. The header and the amount of image data are read
// first: an image over Bitmap::maxSide on a side or over Bitmap::maxPixels in all, or one whose
// compressed data is too short to fill its rows, is refused before any pixel memory is taken.
// Ancillary chunks are skipped unread. A stop request ends the decoding between rows. Nothing
// on failure.
std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes,
                                PixelFormat format = PixelFormat::argb32,
                                std::stop_token stop = {});
// Encodes as 8-bit RGBA PNG (straight alpha), or 8-bit grey for a grey bitmap. Nothing on
// failure.
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

}  // namespace FocusedWindowOCRService
