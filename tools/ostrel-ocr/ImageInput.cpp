/*
 * Turns a file or standard input into a PNG of acceptable size together with its decoded bitmap.
 * `readInputImage` drives the steps: take in the bytes under a limit, name the format from the
 * first of them, compare the dimensions in the header with the bitmap's limits, decode, and encode
 * again where the original bytes cannot be passed on. PNG goes through the project's codec, the
 * other formats through Leptonica. Each step returns its result or a finished `Failure`, which is
 * passed up unchanged, so the first problem met is the one reported.
 */
#include "ImageInput.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "ImageCodec.h"
#include "ostrel/UniqueFd.h"

using FocusedWindowOCRService::Bitmap;

namespace {

// For messages only: "-" would tell the user little, so it is spelled out.
std::string name(const std::string& file) {
  return file == "-" ? std::string("standard input") : file;
}

Failure unreadable(const std::string& file, int error) {
  return Failure{exitNoInput, "unreadable_file",
                 "cannot read " + name(file) + ": " + std::strerror(error)};
}

Failure tooLarge(const std::string& file, const std::string& why) {
  return Failure{exitBadInput, "too_large", name(file) + " is too large: " + why};
}

// 79999999 as "79,999,999".
std::string grouped(std::int64_t number) {
  // A comma goes in wherever the digits still to come are a multiple of three: for 1234 at i = 1
  // three remain, giving "1,234". The number must not be negative, since a minus sign would be
  // counted as a digit.
  const std::string digits = std::to_string(number);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// Everything up to `largestInputBytes` plus one, so that a longer input shows as too long.
std::variant<std::vector<std::uint8_t>, Failure> readAll(int fd, const std::string& file) {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 1 << 16> chunk{};
  // The test allows another read at exactly the limit, so an input of exactly `largestInputBytes`
  // still reaches its end and is accepted. One byte more ends the loop. The vector can overshoot
  // the limit by at most one chunk of 65,536 bytes.
  while (static_cast<std::int64_t>(bytes.size()) <= largestInputBytes) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (errno == EINTR) continue;
      return unreadable(file, errno);
    }
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return tooLarge(file, "ostrel-ocr reads at most " + grouped(largestInputBytes) + " bytes");
}

std::variant<std::vector<std::uint8_t>, Failure> readBytes(const std::string& file) {
  if (file == "-") return readAll(STDIN_FILENO, file);
  ostrel::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return unreadable(file, errno);
  // Checked on the open descriptor rather than the path, so the answers concern the very file that
  // is read afterwards.
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unreadable(file, errno);
  if (S_ISDIR(info.st_mode)) {
    return Failure{exitNoInput, "unreadable_file",
                   "cannot read " + file + ": it is a directory, not an image file"};
  }
  // Refuses an oversized regular file without reading it and can name its real size. Pipes and
  // devices have no useful `st_size`, so for them, as for standard input, the limit in `readAll`
  // decides; it also catches a file that grows meanwhile.
  if (S_ISREG(info.st_mode) && info.st_size > largestInputBytes) {
    return tooLarge(file, "it has " + grouped(info.st_size) + " bytes, ostrel-ocr reads at most " +
                              grouped(largestInputBytes) + " bytes");
  }
  // Opened without blocking so a FIFO without a writer cannot hang the open; reads block.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return readAll(fd.get(), file);
}

bool startsWith(const std::vector<std::uint8_t>& bytes, std::string_view prefix,
                std::size_t at = 0) {
  // The length is compared first, so `memcmp` stays inside the buffer and a short or empty input
  // simply does not match.
  return bytes.size() >= at + prefix.size() &&
         std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// The format by its first bytes; nothing for anything else.
std::optional<std::string> formatOf(const std::vector<std::uint8_t>& bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "PNG";
  if (startsWith(bytes, "\xff\xd8\xff")) return "JPEG";
  // RIFF is a container for other kinds of data too; the four bytes at offset 8, after the chunk
  // size, tell WebP apart.
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return "WebP";
  // The explicit length 4 is needed because of the embedded zero byte: built from the plain
  // literal, the view would end there, and "MM\0*" would match anything that starts with "MM".
  if (startsWith(bytes, std::string_view("II*\0", 4)) ||
      startsWith(bytes, std::string_view("MM\0*", 4))) {
    return "TIFF";
  }
  if (startsWith(bytes, "BM")) return "BMP";
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') return "PNM";
  return std::nullopt;
}

std::optional<Failure> sizeProblem(const std::string& file, std::int64_t width,
                                   std::int64_t height) {
  // The sides are tested first, so the product is formed only from two values already within
  // `maxSide`. The arithmetic is 64-bit, which leaves room for the 32-bit sizes a PNG header can
  // hold.
  if (width <= Bitmap::maxSide && height <= Bitmap::maxSide && width * height <= Bitmap::maxPixels)
    return std::nullopt;
  return tooLarge(file, std::to_string(width) + " x " + std::to_string(height) +
                            " pixels; an image may have at most " + grouped(Bitmap::maxPixels) +
                            " pixels and " + std::to_string(Bitmap::maxSide) + " on a side");
}

// A PNG's size from its header chunk, read before anything is decoded.
std::optional<std::pair<std::int64_t, std::int64_t>> pngSize(const std::vector<std::uint8_t>& png) {
  // After the 8 signature bytes come the chunk's length at 8, its type at 12, the width at 16 and
  // the height at 20, hence at least 24 bytes. Without a result the caller skips the size check
  // and leaves the verdict to the decoder.
  if (png.size() < 24 || !startsWith(png, "IHDR", 12)) return std::nullopt;
  const auto word = [&](std::size_t at) {
    // Big-endian, widened before shifting so that a top byte of 0x80 or more does not turn the
    // number negative. The bytes 00 00 04 00 give 1024.
    return (std::int64_t{png[at]} << 24) | (std::int64_t{png[at + 1]} << 16) |
           (std::int64_t{png[at + 2]} << 8) | std::int64_t{png[at + 3]};
  };
  return std::pair{word(16), word(20)};
}

struct PixRelease {
  // `pixDestroy` wants the address of a pointer and sets that pointer to null; here it is the
  // parameter's own copy.
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixRelease>;

// Leptonica's own messages describe its internals, not the user's file: kept off the terminal
// while it reads, which happens before any other thread of this process uses it.
class QuietLeptonica {
 public:
  // `setMsgSeverity` returns the level it replaces, which the destructor puts back. The level is
  // global to the process, hence no copies: a second object would restore it twice.
  QuietLeptonica() : previous_(setMsgSeverity(L_SEVERITY_NONE)) {}
  ~QuietLeptonica() { setMsgSeverity(previous_); }
  QuietLeptonica(const QuietLeptonica&) = delete;
  QuietLeptonica& operator=(const QuietLeptonica&) = delete;

 private:
  l_int32 previous_;
};

// Decodes one of the formats besides PNG as premultiplied ARGB.
std::variant<Bitmap, Failure> decodeOther(const std::vector<std::uint8_t>& bytes,
                                          const std::string& file, const std::string& format) {
  const Failure broken{
      exitBadInput, "not_image",
      name(file) + " is not a readable " + format + " image (truncated or corrupt)"};
  // Declared before the `PixPtr` objects and therefore destroyed after them, so Leptonica stays
  // quiet on every return path, including while the images are released.
  QuietLeptonica quiet;
  l_int32 kind = 0, width = 0, height = 0, bits = 0, samples = 0, colormap = 0;
  // Reads the header alone, so that an empty or oversized picture is turned away before
  // `pixReadMem` allocates its pixels.
  if (pixReadHeaderMem(bytes.data(), bytes.size(), &kind, &width, &height, &bits, &samples,
                       &colormap) != 0) {
    return broken;
  }
  if (width < 1 || height < 1) return broken;
  if (auto problem = sizeProblem(file, width, height)) return *problem;
  PixPtr pix(pixReadMem(bytes.data(), bytes.size()));
  if (!pix) return broken;
  // Asked of the image as decoded, because without an alpha sample the low byte of a 32-bit pixel
  // is no opacity, and such pixels must be taken as opaque.
  const bool hasAlpha = pixGetSpp(pix.get()) == 4;
  PixPtr colour(pixConvertTo32(pix.get()));
  // The bitmap is sized from the header while the loop reads from the decoded image; if the two
  // disagreed, the loop would run past the end of the rows.
  if (!colour || pixGetWidth(colour.get()) != width || pixGetHeight(colour.get()) != height)
    return broken;
  auto bitmap = Bitmap::make(width, height);
  if (!bitmap) return broken;
  const l_uint32* data = pixGetData(colour.get());
  const l_int32 wordsPerLine = pixGetWpl(colour.get());
  for (int y = 0; y < height; ++y) {
    // `wordsPerLine` counts 32-bit words, not bytes, which matches the pointer's type. The cast
    // makes the offset a `ptrdiff_t` product instead of an `int` one.
    const l_uint32* source = data + static_cast<std::ptrdiff_t>(y) * wordsPerLine;
    std::uint32_t* target = bitmap->row(y);
    for (int x = 0; x < width; ++x) {
      // Leptonica keeps red, green, blue and alpha from the high byte down.
      const std::uint32_t pixel = source[x];
      std::uint32_t r = (pixel >> 24) & 0xff, g = (pixel >> 16) & 0xff, b = (pixel >> 8) & 0xff;
      const std::uint32_t a = hasAlpha ? pixel & 0xff : 0xff;
      if (a != 0xff) {
        // Adding 127 before dividing by 255 rounds to nearest: red 200 at alpha 128 is (25600 +
        // 127) / 255 = 100. No colour can exceed its alpha this way, as premultiplied pixels
        // require.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      target[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return std::move(*bitmap);
}

}  // namespace

std::variant<InputImage, Failure> readInputImage(const std::string& file) {
  auto read = readBytes(file);
  if (auto* failure = std::get_if<Failure>(&read)) return *failure;
  // A reference into `read`, so `read` has to live until the bytes are moved into the result.
  std::vector<std::uint8_t>& bytes = std::get<std::vector<std::uint8_t>>(read);
  const std::optional<std::string> format = formatOf(bytes);
  if (!format) {
    return Failure{exitBadInput, "not_image",
                   name(file) +
                       " is not an image ostrel-ocr reads (PNG, JPEG, WebP, TIFF, BMP "
                       "or PNM)"};
  }

  std::optional<Bitmap> bitmap;
  if (*format == "PNG") {
    if (auto size = pngSize(bytes)) {
      if (auto problem = sizeProblem(file, size->first, size->second)) return *problem;
    }
    // Decoded even when the original bytes are passed on: the bitmap is part of the result, and a
    // PNG that does not decode is reported here rather than by the helper.
    bitmap = FocusedWindowOCRService::decodePNG(bytes);
    if (!bitmap) {
      return Failure{exitBadInput, "not_image",
                     name(file) + " is not a readable PNG image (truncated or corrupt)"};
    }
  } else {
    auto decoded = decodeOther(bytes, file, *format);
    if (auto* failure = std::get_if<Failure>(&decoded)) return *failure;
    bitmap = std::move(std::get<Bitmap>(decoded));
  }

  // A PNG within the helper's limit goes as it is; anything else is written out as PNG.
  if (*format != "PNG" || static_cast<std::int64_t>(bytes.size()) > largestHelperPng) {
    auto encoded = FocusedWindowOCRService::encodePNG(*bitmap);
    if (!encoded) return Failure{exitFailed, "encode_failed", "cannot encode " + name(file)};
    bytes = std::move(*encoded);
  }
  if (static_cast<std::int64_t>(bytes.size()) > largestHelperPng) {
    return tooLarge(file, "as PNG it takes " + grouped(static_cast<std::int64_t>(bytes.size())) +
                              " bytes, the helper accepts at most " + grouped(largestHelperPng));
  }
  // `format` keeps the name of the input's format even where `png` now holds newly encoded bytes.
  return InputImage{std::move(bytes), std::move(*bitmap), *format};
}
