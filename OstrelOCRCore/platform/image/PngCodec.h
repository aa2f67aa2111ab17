#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"

// PNG decoding and encoding with libpng, as the engine's image codec (ImageCodec.h) describes.
namespace FocusedWindowOCRService::image_backend {

std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

}  // namespace FocusedWindowOCRService::image_backend
