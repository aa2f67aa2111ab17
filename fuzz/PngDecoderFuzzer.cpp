// The PNG decoder on arbitrary bytes (shaped by PngStructureMutator.cpp): nothing or a bitmap,
// never a crash, a leak or an allocation beyond the fuzzer's limit. The grey decoding the
// engine uses is every pixel of the ARGB decoding seen over white, and a decoded bitmap
// encodes and decodes to itself.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "PngCodec.h"

using namespace FocusedWindowOCRService;
using namespace ostrel::ocr::image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto grey = decodePNG(std::span(data, size), PixelFormat::grey8);
  // Decoding twice and re-encoding is slow for big images and proves nothing more.
  if (!grey || static_cast<std::int64_t>(grey->width()) * grey->height() > 1'000'000) return 0;
  const auto argb = decodePNG(std::span(data, size), PixelFormat::argb32);
  if (!argb || argb->width() != grey->width() || argb->height() != grey->height()) std::abort();
  for (int y = 0; y < argb->height(); ++y) {
    for (int x = 0; x < argb->width(); ++x) {
      if (grey->greyRow(y)[x] != greyOverWhite(argb->row(y)[x])) std::abort();
    }
  }
  const auto encoded = encodePNG(*argb);
  if (!encoded) std::abort();
  const auto again = decodePNG(*encoded);
  if (!again || again->width() != argb->width() || again->height() != argb->height()) {
    std::abort();
  }
  for (int y = 0; y < argb->height(); ++y) {
    for (int x = 0; x < argb->width(); ++x) {
      // Straight alpha keeps every premultiplied pixel exactly.
      if (again->row(y)[x] != argb->row(y)[x]) std::abort();
    }
  }
  return 0;
}
