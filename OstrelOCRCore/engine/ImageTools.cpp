/*
 * Routes the codec and drawing functions to the implementations installed through setImageTools.
 * Each call takes a copy of the whole table under the mutex, picks its one function pointer and
 * calls it after the lock is released. Slow image work therefore never blocks other callers, and a
 * replaced table affects only calls that read it later.
 */
#include "ImageTools.h"

#include <mutex>
#include <utility>

#include "Drawing.h"
#include "ImageCodec.h"

namespace FocusedWindowOCRService {

namespace {
std::mutex toolsMutex;
// Returns a reference to the shared table, so toolsMutex must be held for as long as the reference
// is used.
ImageTools& installedTools() {
  static ImageTools tools;
  return tools;
}
ImageTools tools() {
  std::lock_guard lock(toolsMutex);
  return installedTools();
}
}  // namespace

void setImageTools(const ImageTools& tools) {
  std::lock_guard lock(toolsMutex);
  installedTools() = tools;
}

std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes, PixelFormat format,
                                std::stop_token stop) {
  const auto decode = tools().decodePNG;
  // A missing decoder looks the same to the caller as an image that fails to decode.
  return decode ? decode(bytes, format, std::move(stop)) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
  const auto encode = tools().encodePNG;
  return encode ? encode(bitmap) : std::nullopt;
}

std::optional<Bitmap> cropAndScale(const Bitmap& source, const PixelRect& sourceRect, int width,
                                   int height, bool smooth) {
  const auto scale = tools().cropAndScale;
  return scale ? scale(source, sourceRect, width, height, smooth) : std::nullopt;
}

std::optional<Bitmap> drawTextImage(int width, int height, const std::string& text,
                                    const std::string& fontFamily, double pointSize, double x,
                                    double yFromBottom) {
  const auto draw = tools().drawTextImage;
  return draw ? draw(width, height, text, fontFamily, pointSize, x, yFromBottom) : std::nullopt;
}

void strokeNormalizedRects(Bitmap& bitmap, const std::vector<NormalizedRect>& rects) {
  if (const auto stroke = tools().strokeNormalizedRects) stroke(bitmap, rects);
}

}  // namespace FocusedWindowOCRService
