#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Failure.h"
#include "OstrelOCRCore/Bitmap.h"

// The image a "recognize" reads: a file, or standard input for "-", in PNG, JPEG, WebP,
// TIFF, BMP or PNM. Whatever its format, it travels to the recogniser as PNG.
struct InputImage {
  std::vector<std::uint8_t> png;  // the file's own bytes when it is a PNG the helper accepts
  FocusedWindowOCRService::Bitmap bitmap;
  std::string format;  // "PNG", "JPEG", ...
};

// Most bytes read from a file or standard input.
inline constexpr std::int64_t largestInputBytes = 256 << 20;
// Most bytes of the PNG the helper accepts.
inline constexpr std::int64_t largestHelperPng = 79'999'999;

// Reads and decodes `file` ("-": standard input). Failures: the input cannot be read
// (unreadable_file, exit 66, directories included), is not an image of these formats or not
// a whole one (not_image, 65), or is larger than an image may be (too_large, 65).
std::variant<InputImage, Failure> readInputImage(const std::string& file);
