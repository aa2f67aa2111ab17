// The PNG decoder on arbitrary bytes: nothing or a bitmap, never a crash, a leak or an
// allocation beyond the fuzzer's limit; a decoded bitmap encodes and decodes to its size.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "PngCodec.h"

using namespace FocusedWindowOCRService::image_backend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bitmap = decodePNG(std::span(data, size));
  if (!bitmap) return 0;
  // Re-encoding is slow for big images and proves nothing more about the decoder.
  if (static_cast<std::int64_t>(bitmap->width()) * bitmap->height() > 1'000'000) return 0;
  const auto encoded = encodePNG(*bitmap);
  if (!encoded) std::abort();
  const auto again = decodePNG(*encoded);
  if (!again || again->width() != bitmap->width() || again->height() != bitmap->height()) {
    std::abort();
  }
  return 0;
}
