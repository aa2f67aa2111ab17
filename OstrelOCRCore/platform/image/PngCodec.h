#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"

// PNG decoding and encoding with libpng, as the engine's image codec (ImageCodec.h) describes.
namespace FocusedWindowOCRService::image_backend {

std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes,
                                PixelFormat format = PixelFormat::argb32,
                                std::stop_token stop = {});
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

}  // namespace FocusedWindowOCRService::image_backend
