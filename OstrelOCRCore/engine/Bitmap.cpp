#include "OstrelOCRCore/Bitmap.h"

#include <new>

namespace FocusedWindowOCRService {

std::optional<Bitmap> Bitmap::make(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > maxSide || height > maxSide) return std::nullopt;
  // Both sides are at most 2^15 here, so the product cannot overflow.
  if (width * height > maxPixels) return std::nullopt;
  try {
    return Bitmap(static_cast<int>(width), static_cast<int>(height));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace FocusedWindowOCRService
