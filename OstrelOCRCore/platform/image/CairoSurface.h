#pragma once

#include <cairo.h>

#include <memory>

#include "ImageSeamTypes.h"

namespace ostrel::ocr::image {

struct CairoSurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoPatternRelease {
  void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextRelease>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternRelease>;

// A cairo surface over the bitmap's own pixels (the layouts match); the bitmap must outlive
// it. Cairo only reads through a surface used as a source, so a const bitmap is safe there.
// Nothing for a grey bitmap, whose layout cairo has no format for.
inline CairoSurface surfaceOver(const Bitmap& bitmap) {
  if (bitmap.format() != PixelFormat::argb32) return nullptr;
  CairoSurface surface(cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(bitmap.bytes()), CAIRO_FORMAT_ARGB32, bitmap.width(),
      bitmap.height(), bitmap.stride()));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

}  // namespace ostrel::ocr::image
