#pragma once

#include <optional>

#include "Screencopy.h"
#include "WaylandSeamTypes.h"

namespace ostrel::ocr::wayland {

// A frame copied into shared memory as a bitmap, rows top to bottom. The 8-bit RGB layouts
// compositors copy into (wl_shm ARGB8888, XRGB8888, ABGR8888, XBGR8888) are read, opaque;
// nothing for any other format or a frame whose sizes do not add up.
std::optional<Bitmap> bitmapFromFrame(const ostrel::ocr::wayland::Frame& frame);

}  // namespace ostrel::ocr::wayland
