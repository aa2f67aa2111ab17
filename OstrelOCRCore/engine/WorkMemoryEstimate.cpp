#include "WorkMemoryEstimate.h"

#include <algorithm>
#include <cstring>

#include "OstrelOCRCore/Bitmap.h"
#include "RecognitionRegions.h"

namespace FocusedWindowOCRService {

namespace {

constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// What one request holds at its peak besides its decoded pixels (the recogniser's grey,
// enlarged and levelled copies of the region it reads and its own working memory), per pixel
// of that region as planned: on the committed fixtures 3 to 9 bytes in a warm helper, 6 to 37
// in a fresh one, where loading Tesseract instances weighs most on the smallest images (a
// 68-line terminal of 1920 x 1080 peaks at 49 MB with them), so with room above for large ones.
constexpr double preparedBytesPerRegionPixel = 32;
constexpr std::uint64_t undecodableBytes = 64 * 1024;

std::int64_t bigEndian32(const std::uint8_t* bytes) {
  return std::int64_t{bytes[0]} << 24 | std::int64_t{bytes[1]} << 16 | std::int64_t{bytes[2]} << 8 |
         std::int64_t{bytes[3]};
}

}  // namespace

std::optional<DeclaredImageSize> declaredPNGSize(std::span<const std::uint8_t> encoded) {
  // Signature, then the IHDR chunk: length 13, type, width, height.
  if (encoded.size() < 24 || std::memcmp(encoded.data(), pngSignature, 8) != 0 ||
      std::memcmp(encoded.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  return DeclaredImageSize{bigEndian32(encoded.data() + 16), bigEndian32(encoded.data() + 20)};
}

std::uint64_t estimatedWorkBytes(std::span<const std::uint8_t> encoded, double pointPixelScale) {
  const auto size = declaredPNGSize(encoded);
  // What the decoder refuses from its header costs nothing more than a look at it.
  if (!size || size->width < 1 || size->height < 1 || size->width > Bitmap::maxSide ||
      size->height > Bitmap::maxSide || size->width * size->height > Bitmap::maxPixels)
    return undecodableBytes;
  const std::uint64_t decoded = Bitmap::byteCount(size->width, size->height, PixelFormat::argb32);
  double largestRegion = 0;
  const double scale = pointPixelScale >= 1.0 ? pointPixelScale : 1.0;
  for (const OCRRegion& region : recognitionRegions(size->width, size->height, scale)) {
    const double enlarged = region.renderScale * region.renderScale;
    largestRegion =
        std::max(largestRegion, region.sourceRect.width * region.sourceRect.height * enlarged);
  }
  return decoded + static_cast<std::uint64_t>(largestRegion * preparedBytesPerRegionPixel);
}

}  // namespace FocusedWindowOCRService
