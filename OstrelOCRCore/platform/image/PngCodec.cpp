// PNG decoding and encoding with libpng.
//
// libpng reports errors by longjmp. Every libpng call that can fail runs inside one of the
// small functions below that call setjmp and hold no object with a destructor, so a jump
// never skips a C++ destructor; memory the C++ side owns is created and released by the
// callers around them.
#include "PngCodec.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace ostrel::ocr::image {
namespace {

struct ReadSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<ReadSource*>(png_get_io_ptr(png));
  if (count > source->size - source->position) png_error(png, "truncated PNG");
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

// Messages stay inside; a failure is reported as an empty result.
void silentError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void silentWarning(png_structp, png_const_charp) {}

// The chunks still read besides the image data (PLTE, tRNS) are far smaller than this.
constexpr png_alloc_size_t maxChunkBytes = 4 * 1024 * 1024;
constexpr png_uint_32 maxCachedChunks = 64;
// No deflate stream expands more than this (a 258-byte match in two bits), so compressed
// data this many times smaller than the rows cannot hold them.
constexpr std::uint64_t deflateMostExpansion = 1032;

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// The bytes of image data the file holds: the IDAT chunks' lengths, counted up to where the
// file ends. Read from the chunk list itself, before libpng sees anything.
std::uint64_t compressedImageBytes(std::span<const std::uint8_t> bytes) {
  std::uint64_t total = 0;
  std::size_t at = 8;
  while (bytes.size() - at >= 8) {
    const std::uint64_t length = bigEndian32(bytes.data() + at);
    const bool isData = std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0;
    const bool isEnd = std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0;
    const std::uint64_t present = std::min<std::uint64_t>(length, bytes.size() - at - 8);
    if (isData) total += present;
    if (isEnd || present < length || bytes.size() - at - 8 - present < 4) break;
    at += 8 + static_cast<std::size_t>(length) + 4;
  }
  return total;
}

// Bytes of filtered rows the header announces (every Adam7 pass when interlaced).
std::uint64_t filteredRowBytes(png_uint_32 width, png_uint_32 height, int bitsPerPixel,
                               bool interlaced) {
  auto rows = [&](std::uint64_t columns, std::uint64_t count) -> std::uint64_t {
    if (columns == 0 || count == 0) return 0;
    return count * (1 + (columns * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8);
  };
  if (!interlaced) return rows(width, height);
  std::uint64_t total = 0;
  for (int pass = 0; pass < 7; ++pass) {
    total +=
        rows(PNG_PASS_COLS(std::uint64_t{width}, pass), PNG_PASS_ROWS(std::uint64_t{height}, pass));
  }
  return total;
}

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadSource source{};
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitsPerPixel = 0;
  bool interlaced = false;
};

// Reads the header and sets up the conversion to 8-bit RGBA (straight alpha).
bool readHeader(ReadState& state) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_set_read_fn(state.png, &state.source, readFromMemory);
  png_set_user_limits(state.png, static_cast<png_uint_32>(Bitmap::maxSide),
                      static_cast<png_uint_32>(Bitmap::maxSide));
  // A chunk may announce up to 2 GiB, and libpng takes (and zero-fills) what some chunks
  // announce before reading them. Only the chunks that make the pixels are read here: IHDR,
  // PLTE, tRNS, IDAT and IEND. Every other chunk, known to libpng or not, is skipped unread.
  png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(state.png, maxChunkBytes);
  png_set_chunk_cache_max(state.png, maxCachedChunks);
  png_read_info(state.png, state.info);
  state.width = png_get_image_width(state.png, state.info);
  state.height = png_get_image_height(state.png, state.info);
  state.bitsPerPixel =
      png_get_bit_depth(state.png, state.info) * png_get_channels(state.png, state.info);
  state.interlaced = png_get_interlace_type(state.png, state.info) != PNG_INTERLACE_NONE;
  const int colorType = png_get_color_type(state.png, state.info);
  png_set_expand(state.png);  // palette, low-depth grey and tRNS to 8-bit (+alpha)
  png_set_scale_16(state.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(state.png);
  }
  png_set_add_alpha(state.png, 0xff, PNG_FILLER_AFTER);  // no-op when alpha is present
  // Interlaced rows come pass by pass, each pass's pixels only; they are put in place here,
  // so no image-sized buffer of RGBA rows is ever needed.
  png_read_update_info(state.png, state.info);
  return png_get_rowbytes(state.png, state.info) == static_cast<png_size_t>(state.width) * 4;
}

std::uint32_t premultipliedARGB(const std::uint8_t* rgba) {
  const std::uint32_t a = rgba[3];
  if (a == 255)
    return 0xff000000u | std::uint32_t{rgba[0]} << 16 | std::uint32_t{rgba[1]} << 8 | rgba[2];
  auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | scale(rgba[0]) << 16 | scale(rgba[1]) << 8 | scale(rgba[2]);
}

// Where the decoded rows go: pixels of one row (or of one pass's row) into the bitmap.
struct RowSink {
  Bitmap* bitmap = nullptr;
  const std::uint8_t* rgba = nullptr;  // the row libpng just wrote
  const std::stop_token* stop = nullptr;

  // `count` pixels of image row `y`, starting at column `first`, `step` columns apart.
  void place(png_uint_32 y, png_uint_32 first, png_uint_32 step, png_uint_32 count) const {
    if (bitmap->format() == PixelFormat::argb32) {
      std::uint32_t* out = bitmap->row(static_cast<int>(y));
      for (png_uint_32 i = 0; i < count; ++i) {
        out[first + i * step] = premultipliedARGB(rgba + static_cast<std::size_t>(i) * 4);
      }
    } else {
      std::uint8_t* out = bitmap->greyRow(static_cast<int>(y));
      for (png_uint_32 i = 0; i < count; ++i) {
        out[first + i * step] =
            greyOverWhite(premultipliedARGB(rgba + static_cast<std::size_t>(i) * 4));
      }
    }
  }
};

// Reads every row into the sink; false on a libpng error or when stop is requested.
bool readRows(ReadState& state, const RowSink& sink, png_bytep rowBuffer) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  if (!state.interlaced) {
    for (png_uint_32 y = 0; y < state.height; ++y) {
      if (sink.stop->stop_requested()) return false;
      png_read_row(state.png, rowBuffer, nullptr);
      sink.place(y, 0, 1, state.width);
    }
    return true;
  }
  for (int pass = 0; pass < 7; ++pass) {
    const png_uint_32 columns = PNG_PASS_COLS(state.width, pass);
    const png_uint_32 rows = PNG_PASS_ROWS(state.height, pass);
    if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
    for (png_uint_32 r = 0; r < rows; ++r) {
      if (sink.stop->stop_requested()) return false;
      png_read_row(state.png, rowBuffer, nullptr);
      sink.place(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_COL_FROM_PASS_COL(0, pass),
                 1u << PNG_PASS_COL_SHIFT(pass), columns);
    }
  }
  return true;
}

struct ReadStateCleanup {
  ReadState& state;
  ~ReadStateCleanup() { png_destroy_read_struct(&state.png, &state.info, nullptr); }
};

struct WriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t>* output = nullptr;
  const Bitmap* bitmap = nullptr;
  std::uint8_t* rowBuffer = nullptr;  // one row of straight RGBA
};

void writeToMemory(png_structp png, png_bytep data, png_size_t count) {
  auto* output = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool appended = false;
  try {
    output->insert(output->end(), data, data + count);
    appended = true;
  } catch (const std::bad_alloc&) {
  }
  if (!appended) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

void straightRGBA(std::uint32_t pixel, std::uint8_t* out) {
  const std::uint32_t a = pixel >> 24;
  auto unscale = [a](std::uint32_t c) -> std::uint8_t {
    if (a == 0) return 0;
    const std::uint32_t v = (c * 255 + a / 2) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
  };
  out[0] = unscale(pixel >> 16 & 0xff);
  out[1] = unscale(pixel >> 8 & 0xff);
  out[2] = unscale(pixel & 0xff);
  out[3] = static_cast<std::uint8_t>(a);
}

// Grey bitmaps as 8-bit grey, ARGB ones as 8-bit RGBA (straight alpha), a row at a time.
bool writeImage(WriteState& state, bool grey) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  const Bitmap& bitmap = *state.bitmap;
  png_set_write_fn(state.png, state.output, writeToMemory, flushNothing);
  png_set_IHDR(state.png, state.info, static_cast<png_uint_32>(bitmap.width()),
               static_cast<png_uint_32>(bitmap.height()), 8,
               grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  for (int y = 0; y < bitmap.height(); ++y) {
    if (grey) {
      png_write_row(state.png, bitmap.greyRow(y));
      continue;
    }
    const std::uint32_t* row = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x) straightRGBA(row[x], state.rowBuffer + x * 4);
    png_write_row(state.png, state.rowBuffer);
  }
  png_write_end(state.png, state.info);
  return true;
}

struct WriteStateCleanup {
  WriteState& state;
  ~WriteStateCleanup() { png_destroy_write_struct(&state.png, &state.info); }
};

}  // namespace

std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes, PixelFormat format,
                                std::stop_token stop) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  ReadState state;
  state.source = {bytes.data(), bytes.size(), 0};
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
  if (state.png == nullptr) return std::nullopt;
  ReadStateCleanup cleanup{state};
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) return std::nullopt;
  if (!readHeader(state)) return std::nullopt;

  // The header and the data's length decide before any pixel memory is taken: a size over the
  // limits, or rows that the compressed data present cannot possibly fill, are refused.
  const std::uint64_t rowBytes =
      filteredRowBytes(state.width, state.height, state.bitsPerPixel, state.interlaced);
  const std::uint64_t compressed = compressedImageBytes(bytes);
  if (rowBytes > (compressed + 1) * deflateMostExpansion) return std::nullopt;
  // Pages of the bitmap are taken as its rows are written, so data that stops early costs
  // only the rows it filled.
  auto bitmap = Bitmap::makeForOverwrite(state.width, state.height, format);
  if (!bitmap) return std::nullopt;
  std::vector<std::uint8_t> rowBuffer;
  try {
    rowBuffer.resize(static_cast<std::size_t>(state.width) * 4);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const RowSink sink{&*bitmap, rowBuffer.data(), &stop};
  if (!readRows(state, sink, rowBuffer.data())) return std::nullopt;
  return bitmap;
}

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
  std::vector<std::uint8_t> rowBuffer;
  std::vector<std::uint8_t> output;
  const bool grey = bitmap.format() == PixelFormat::grey8;
  try {
    rowBuffer.resize(static_cast<std::size_t>(bitmap.width()) * 4);
    output.reserve(static_cast<std::size_t>(bitmap.width()) * bitmap.height() / 4 + 1024);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  WriteState state;
  state.output = &output;
  state.bitmap = &bitmap;
  state.rowBuffer = rowBuffer.data();
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
  if (state.png == nullptr) return std::nullopt;
  WriteStateCleanup cleanup{state};
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) return std::nullopt;
  if (!writeImage(state, grey)) return std::nullopt;
  return output;
}

}  // namespace ostrel::ocr::image
