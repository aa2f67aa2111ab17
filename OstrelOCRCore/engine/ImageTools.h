#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "OstrelOCRCore/Bitmap.h"
#include "OstrelOCRCore/RecognitionRecords.h"
#include "RecognitionRegions.h"

namespace FocusedWindowOCRService {

// The image codec and drawing the platform provides (ImageCodec.h and Drawing.h say what each
// does), handed in by the program's start-up. Until then, or for a piece left empty, the
// operation gives nothing (and strokes nothing).
struct ImageTools {
  std::optional<Bitmap> (*decodePNG)(std::span<const std::uint8_t> bytes, PixelFormat format,
                                     std::stop_token stop) = nullptr;
  std::optional<std::vector<std::uint8_t>> (*encodePNG)(const Bitmap& bitmap) = nullptr;
  std::optional<Bitmap> (*cropAndScale)(const Bitmap& source, const PixelRect& sourceRect,
                                        int width, int height, bool smooth) = nullptr;
  std::optional<Bitmap> (*drawTextImage)(int width, int height, const std::string& text,
                                         const std::string& fontFamily, double pointSize, double x,
                                         double yFromBottom) = nullptr;
  void (*strokeNormalizedRects)(Bitmap& bitmap, const std::vector<NormalizedRect>& rects) = nullptr;
};

void setImageTools(const ImageTools& tools);

}  // namespace FocusedWindowOCRService
