#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "ImageSeamTypes.h"

// PNG decoding and encoding with libpng, as the engine's image codec (ImageCodec.h) describes.
namespace ostrel::ocr::image {

std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes,
                                PixelFormat format = PixelFormat::argb32,
                                std::stop_token stop = {});
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

}  // namespace ostrel::ocr::image
