#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>

#include "CaptureSeamTypes.h"
#include "OstrelOCRCore/Bitmap.h"

namespace ostrel::ocr::x11 {

// How the server lays out a ZPixmap image of one depth.
struct PixelLayout {
  int depth = 24;
  int bitsPerPixel = 32;
  int scanlinePad = 32;
  bool mostSignificantByteFirst = false;
  std::uint32_t redMask = 0xff0000;
  std::uint32_t greenMask = 0x00ff00;
  std::uint32_t blueMask = 0x0000ff;
};

// The layout of `depth` with the masks of `visual` on this connection; nothing when the
// server has no format for the depth or the visual is not true colour.
std::optional<PixelLayout> pixelLayout(xcb_connection_t* connection, int depth,
                                       const xcb_visualtype_t* visual);

// Premultiplied ARGB from ZPixmap bytes. A depth-32 image keeps the alpha in the bits outside
// the colour masks (already premultiplied, as X renders it); others are opaque. Nothing when
// the data is too short or the layout is not one of 16, 24 or 32 bits per pixel.
std::optional<Bitmap> convertZPixmap(std::span<const std::uint8_t> data, int width, int height,
                                     const PixelLayout& layout);

}  // namespace ostrel::ocr::x11
