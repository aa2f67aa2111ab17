// PNG decoding and encoding with libpng.
//
// libpng reports errors by longjmp. Every libpng call that can fail runs inside one of the
// small functions below that call setjmp and hold no object with a destructor, so a jump
// never skips a C++ destructor; memory the C++ side owns is created and released by the
// callers around them.
#include "PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace FocusedWindowOCRService::image_backend {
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

// Big enough for any colour profile a screenshot carries.
constexpr png_alloc_size_t maxChunkBytes = 4 * 1024 * 1024;
constexpr png_uint_32 maxCachedChunks = 64;

struct ReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadSource source{};
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

// Reads the header and sets up the conversion to 8-bit RGBA (straight alpha).
bool readHeader(ReadState& state) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_set_read_fn(state.png, &state.source, readFromMemory);
  png_set_user_limits(state.png, static_cast<png_uint_32>(Bitmap::maxSide),
                      static_cast<png_uint_32>(Bitmap::maxSide));
  // A chunk may announce up to 2 GiB and libpng allocates what it announces before reading
  // it. Text and suggested-palette chunks are never used here, so they are skipped unread
  // (no allocation); every other ancillary chunk is held to a small buffer and count.
  static constexpr png_byte ignoredChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0";
  png_set_keep_unknown_chunks(state.png, PNG_HANDLE_CHUNK_NEVER, ignoredChunks,
                              (sizeof ignoredChunks - 1) / 5);
  png_set_chunk_malloc_max(state.png, maxChunkBytes);
  png_set_chunk_cache_max(state.png, maxCachedChunks);
  png_read_info(state.png, state.info);
  state.width = png_get_image_width(state.png, state.info);
  state.height = png_get_image_height(state.png, state.info);
  const int colorType = png_get_color_type(state.png, state.info);
  png_set_expand(state.png);  // palette, low-depth grey and tRNS to 8-bit (+alpha)
  png_set_scale_16(state.png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(state.png);
  }
  png_set_add_alpha(state.png, 0xff, PNG_FILLER_AFTER);  // no-op when alpha is present
  png_set_interlace_handling(state.png);
  png_read_update_info(state.png, state.info);
  return png_get_rowbytes(state.png, state.info) == static_cast<png_size_t>(state.width) * 4;
}

bool readRows(ReadState& state, png_bytepp rows) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_read_image(state.png, rows);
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
  png_uint_32 width = 0;
  png_uint_32 height = 0;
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

bool writeImage(WriteState& state, png_bytepp rows) {
  if (setjmp(png_jmpbuf(state.png))) return false;
  png_set_write_fn(state.png, state.output, writeToMemory, flushNothing);
  png_set_IHDR(state.png, state.info, state.width, state.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(state.png, state.info);
  png_write_image(state.png, rows);
  png_write_end(state.png, state.info);
  return true;
}

struct WriteStateCleanup {
  WriteState& state;
  ~WriteStateCleanup() { png_destroy_write_struct(&state.png, &state.info); }
};

std::uint32_t premultipliedARGB(const std::uint8_t* rgba) {
  const std::uint32_t a = rgba[3];
  auto scale = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | scale(rgba[0]) << 16 | scale(rgba[1]) << 8 | scale(rgba[2]);
}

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

}  // namespace

std::optional<Bitmap> decodePNG(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  ReadState state;
  state.source = {bytes.data(), bytes.size(), 0};
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
  if (state.png == nullptr) return std::nullopt;
  ReadStateCleanup cleanup{state};
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) return std::nullopt;
  if (!readHeader(state)) return std::nullopt;

  // The header alone decides: a huge declared size is refused before any pixel memory.
  auto bitmap = Bitmap::make(state.width, state.height);
  if (!bitmap) return std::nullopt;
  std::vector<png_bytep> rows;
  try {
    rows.resize(bitmap->height());
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (int y = 0; y < bitmap->height(); ++y) {
    rows[y] = reinterpret_cast<png_bytep>(bitmap->row(y));
  }
  if (!readRows(state, rows.data())) return std::nullopt;

  // Each row now holds R, G, B, A bytes; rewrite them in place as premultiplied ARGB words.
  for (int y = 0; y < bitmap->height(); ++y) {
    std::uint32_t* row = bitmap->row(y);
    for (int x = 0; x < bitmap->width(); ++x) {
      std::uint8_t rgba[4];
      std::memcpy(rgba, &row[x], 4);
      row[x] = premultipliedARGB(rgba);
    }
  }
  return bitmap;
}

std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap) {
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> output;
  try {
    rgba.resize(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * 4);
    rows.resize(bitmap.height());
    output.reserve(rgba.size() / 4 + 1024);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (int y = 0; y < bitmap.height(); ++y) {
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * bitmap.width() * 4;
    rows[y] = out;
    const std::uint32_t* row = bitmap.row(y);
    for (int x = 0; x < bitmap.width(); ++x) straightRGBA(row[x], out + x * 4);
  }

  WriteState state;
  state.output = &output;
  state.width = static_cast<png_uint_32>(bitmap.width());
  state.height = static_cast<png_uint_32>(bitmap.height());
  state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, silentError, silentWarning);
  if (state.png == nullptr) return std::nullopt;
  WriteStateCleanup cleanup{state};
  state.info = png_create_info_struct(state.png);
  if (state.info == nullptr) return std::nullopt;
  if (!writeImage(state, rows.data())) return std::nullopt;
  return output;
}

}  // namespace FocusedWindowOCRService::image_backend
