// Cropping, scaling and text drawing with cairo on our own bitmaps.
#include "CairoDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "CairoSurface.h"

namespace ostrel::ocr::image {

namespace {

// The whole pixels of `rect` (inside the bitmap) of a grey bitmap, as opaque ARGB.
std::optional<Bitmap> cutOutAsARGB(const Bitmap& grey, const PixelRect& rect) {
  const int left = static_cast<int>(rect.x);
  const int top = static_cast<int>(rect.y);
  auto cut = Bitmap::makeForOverwrite(static_cast<std::int64_t>(std::ceil(rect.width)),
                                      static_cast<std::int64_t>(std::ceil(rect.height)),
                                      PixelFormat::argb32);
  if (!cut) return std::nullopt;
  for (int y = 0; y < cut->height(); ++y) {
    const std::uint8_t* in = grey.greyRow(std::min(top + y, grey.height() - 1));
    std::uint32_t* out = cut->row(y);
    for (int x = 0; x < cut->width(); ++x) {
      const std::uint32_t v = in[std::min(left + x, grey.width() - 1)];
      out[x] = 0xff000000u | v << 16 | v << 8 | v;
    }
  }
  return cut;
}

}  // namespace

std::optional<Bitmap> cropAndScale(const Bitmap& source, const PixelRect& sourceRect, int width,
                                   int height, bool smooth) {
  if (sourceRect.width < 1 || sourceRect.height < 1 || sourceRect.x < 0 || sourceRect.y < 0 ||
      sourceRect.x + sourceRect.width > source.width() ||
      sourceRect.y + sourceRect.height > source.height()) {
    return std::nullopt;
  }
  if (source.format() == PixelFormat::grey8) {
    // Cairo reads ARGB: the cut-out alone is converted, then drawn like any other.
    auto cut = cutOutAsARGB(source, sourceRect);
    if (!cut) return std::nullopt;
    return cropAndScale(*cut, {0, 0, sourceRect.width, sourceRect.height}, width, height, smooth);
  }
  auto target = Bitmap::make(width, height);
  if (!target) return std::nullopt;
  CairoSurface whole = surfaceOver(source);
  CairoSurface targetSurface = surfaceOver(*target);
  if (!whole || !targetSurface) return std::nullopt;
  // A sub-surface is the cut-out: the filter never reaches pixels outside it.
  CairoSurface cutOut(cairo_surface_create_for_rectangle(whole.get(), sourceRect.x, sourceRect.y,
                                                         sourceRect.width, sourceRect.height));
  if (cairo_surface_status(cutOut.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  CairoContext cr(cairo_create(targetSurface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  cairo_scale(cr.get(), width / sourceRect.width, height / sourceRect.height);
  cairo_set_source_surface(cr.get(), cutOut.get(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr.get());
  cairo_pattern_set_filter(pattern, smooth ? CAIRO_FILTER_BEST : CAIRO_FILTER_NEAREST);
  // Edge pixels repeat outward so the border is not blended with transparency.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr.get());
  const bool ok = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
  cr.reset();
  cairo_surface_flush(targetSurface.get());
  if (!ok) return std::nullopt;
  return target;
}

std::optional<Bitmap> drawTextImage(int width, int height, const std::string& text,
                                    const std::string& fontFamily, double pointSize, double x,
                                    double yFromBottom) {
  const int w = std::max(width, 64);
  const int h = std::max(height, 64);
  auto bitmap = Bitmap::make(w, h);
  if (!bitmap) return std::nullopt;
  CairoSurface surface = surfaceOver(*bitmap);
  if (!surface) return std::nullopt;
  CairoContext cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  // The toy face goes through fontconfig, which maps a family such as "Helvetica" to an
  // installed metric-compatible face. One point is one pixel, as in a 72 dpi context.
  cairo_select_font_face(cr.get(), fontFamily.c_str(), CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr.get(), pointSize);
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  cairo_move_to(cr.get(), x, h - yFromBottom);
  cairo_show_text(cr.get(), text.c_str());
  const bool ok = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
  cr.reset();
  cairo_surface_flush(surface.get());
  if (!ok) return std::nullopt;
  return bitmap;
}

void strokeNormalizedRects(Bitmap& bitmap, const std::vector<NormalizedRect>& rects) {
  CairoSurface surface = surfaceOver(bitmap);
  if (!surface) return;
  CairoContext cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return;
  const double w = bitmap.width();
  const double h = bitmap.height();
  cairo_set_source_rgba(cr.get(), 1, 0, 0, 1);
  cairo_set_line_width(cr.get(), 2);
  for (const NormalizedRect& rect : rects) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height)) {
      continue;
    }
    // Flip from a bottom-left origin to cairo's top-left.
    cairo_rectangle(cr.get(), rect.x * w, (1 - rect.maxY()) * h, rect.width * w, rect.height * h);
  }
  cairo_stroke(cr.get());
  cr.reset();
  cairo_surface_flush(surface.get());
}

}  // namespace ostrel::ocr::image

// Fontconfig keeps its parsed configuration, and cairo the fonts it matched, for the life of
// the process through pointers LeakSanitizer cannot follow. Only read in sanitizer builds.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
