/*
 * Resizes an 8-bit grey page and whitens its ground, cutting the output rows into strips that can
 * run at the same time. Resizing first works out one table per axis, saying which source pixels
 * feed each output pixel and with what weight; the row loops then do integer arithmetic only. The
 * tables and the source are only read, and a strip writes just its own output rows, so strips need
 * no locks. Evening the ground gives each strip spare rows above and below and keeps only its
 * middle.
 */
#include "PageScaling.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Strips.h"

namespace ostrel::ocr::tesseract {

namespace {

// boxDestroy takes the pointer's address and nulls it, so it is given the deleter's own copy.
struct BoxRelease {
  void operator()(BOX* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<BOX, BoxRelease>;

// The source pixels an output pixel covers along one axis, with their shares (x 65536).
struct Cover {
  // Index of the first covered source pixel; shares[k] belongs to pixel first + k.
  int first = 0;
  std::vector<std::uint32_t> shares;
};

// Area averaging: output pixel i covers source [i / scale, (i + 1) / scale).
std::vector<Cover> covers(int outputs, int inputs, double scale) {
  std::vector<Cover> all(static_cast<std::size_t>(outputs));
  for (int i = 0; i < outputs; ++i) {
    const double from = i / scale;
    const double to = std::min((i + 1) / scale, static_cast<double>(inputs));
    Cover& cover = all[static_cast<std::size_t>(i)];
    cover.first = std::min(static_cast<int>(from), inputs - 1);
    // The floor keeps the division below defined if rounding leaves an empty range.
    const double total = std::max(to - from, 1e-9);
    for (int s = cover.first; s < inputs && s < to; ++s) {
      const double overlap = std::min<double>(s + 1, to) - std::max<double>(s, from);
      cover.shares.push_back(static_cast<std::uint32_t>(std::lround(65536 * overlap / total)));
    }
    // An entry must have at least one share, or its output pixel would come out black.
    if (cover.shares.empty()) cover.shares.push_back(65536);
  }
  return all;
}

// Fills output rows [begin, end). Row and column shares each add up to about 65536, so a finished
// sum is the grey level times 2^32; that needs 64 bits.
void shrinkRows(Pix* in, Pix* out, const std::vector<Cover>& across, const std::vector<Cover>& down,
                int begin, int end) {
  const l_uint32* data = pixGetData(in);
  const int wordsPerLine = pixGetWpl(in);
  l_uint32* outData = pixGetData(out);
  const int outWordsPerLine = pixGetWpl(out);
  const int width = static_cast<int>(across.size());
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width));
  for (int y = begin; y < end; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const Cover& rows = down[static_cast<std::size_t>(y)];
    for (std::size_t r = 0; r < rows.shares.size(); ++r) {
      const l_uint32* line = data + static_cast<std::size_t>(rows.first + r) * wordsPerLine;
      for (int x = 0; x < width; ++x) {
        const Cover& columns = across[static_cast<std::size_t>(x)];
        std::uint64_t sum = 0;
        for (std::size_t c = 0; c < columns.shares.size(); ++c) {
          sum += std::uint64_t{columns.shares[c]} *
                 GET_DATA_BYTE(line, columns.first + static_cast<int>(c));
        }
        sums[static_cast<std::size_t>(x)] += sum * rows.shares[r];
      }
    }
    l_uint32* outLine = outData + static_cast<std::size_t>(y) * outWordsPerLine;
    for (int x = 0; x < width; ++x) {
      // Adding 2^31 rounds to nearest before the shift. Shares are rounded one by one and may
      // total slightly over 65536, hence the cap at 255.
      const std::uint64_t value = (sums[static_cast<std::size_t>(x)] + (1ull << 31)) >> 32;
      SET_DATA_BYTE(outLine, x, static_cast<int>(std::min<std::uint64_t>(value, 255)));
    }
  }
}

// Where output pixel i samples the source along one axis (pixel centres kept in place), as
// the source index and the share (x 256) of the next one.
struct Sample {
  int at = 0;
  std::uint32_t next = 0;
};

std::vector<Sample> samples(int outputs, int inputs, double scale) {
  std::vector<Sample> all(static_cast<std::size_t>(outputs));
  for (int i = 0; i < outputs; ++i) {
    const double position = std::clamp((i + 0.5) / scale - 0.5, 0.0, inputs - 1.0);
    // Stopping at inputs - 2 leaves a real neighbour to blend with. Going from 4 to 8 pixels,
    // output 1 sits at 0.25 (at 0, next 64), while output 7 is clamped to 3 and becomes at 2, next
    // 256: wholly the last pixel.
    const int at = std::min(static_cast<int>(position), std::max(inputs - 2, 0));
    const double share = inputs > 1 ? position - at : 0;
    all[static_cast<std::size_t>(i)] = {at, static_cast<std::uint32_t>(std::lround(256 * share))};
  }
  return all;
}

void enlargeRows(Pix* in, Pix* out, const std::vector<Sample>& across,
                 const std::vector<Sample>& down, int begin, int end) {
  const l_uint32* data = pixGetData(in);
  const int wordsPerLine = pixGetWpl(in);
  const int inWidth = pixGetWidth(in);
  const int inHeight = pixGetHeight(in);
  l_uint32* outData = pixGetData(out);
  const int outWordsPerLine = pixGetWpl(out);
  const int width = static_cast<int>(across.size());
  for (int y = begin; y < end; ++y) {
    const Sample& row = down[static_cast<std::size_t>(y)];
    const l_uint32* upper = data + static_cast<std::size_t>(row.at) * wordsPerLine;
    const l_uint32* lower =
        data + static_cast<std::size_t>(std::min(row.at + 1, inHeight - 1)) * wordsPerLine;
    l_uint32* outLine = outData + static_cast<std::size_t>(y) * outWordsPerLine;
    for (int x = 0; x < width; ++x) {
      const Sample& column = across[static_cast<std::size_t>(x)];
      // Matters only for a source one pixel wide, where the neighbour is the pixel itself; the row
      // below is limited likewise.
      const int right = std::min(column.at + 1, inWidth - 1);
      const std::uint32_t top = GET_DATA_BYTE(upper, column.at) * (256 - column.next) +
                                GET_DATA_BYTE(upper, right) * column.next;
      const std::uint32_t bottom = GET_DATA_BYTE(lower, column.at) * (256 - column.next) +
                                   GET_DATA_BYTE(lower, right) * column.next;
      // Both weight pairs add up to exactly 256, so the total is at most 255 * 65536 + 32768: it
      // fits 32 bits and needs no cap after the shift.
      const std::uint32_t value = (top * (256 - row.next) + bottom * row.next + 32768) >> 16;
      SET_DATA_BYTE(outLine, x, static_cast<int>(value));
    }
  }
}

}  // namespace

PixPtr scaledPage(Pix* grey, double scale, ostrel::TaskQueue* helpers, int strips) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  const int outWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
  const int outHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
  PixPtr out(pixCreate(outWidth, outHeight, 8));
  if (!out) return nullptr;
  // Taken again from the rounded sizes so the outputs span the whole source. Width 9 at 0.25 gives
  // 2 pixels, which at 0.25 would cover only 8 columns; at 2/9 they cover all 9.
  const double scaleX = static_cast<double>(outWidth) / width;
  const double scaleY = static_cast<double>(outHeight) / height;
  if (scale >= 1) {
    const std::vector<Sample> across = samples(outWidth, width, scaleX);
    const std::vector<Sample> down = samples(outHeight, height, scaleY);
    forEachStrip(outHeight, strips, helpers, [&](int begin, int end) {
      enlargeRows(grey, out.get(), across, down, begin, end);
    });
  } else {
    const std::vector<Cover> across = covers(outWidth, width, scaleX);
    const std::vector<Cover> down = covers(outHeight, height, scaleY);
    forEachStrip(outHeight, strips, helpers, [&](int begin, int end) {
      shrinkRows(grey, out.get(), across, down, begin, end);
    });
  }
  return out;
}

PixPtr evenedGround(Pix* grey, int closing, ostrel::TaskQueue* helpers, int strips) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  // Each strip is evened with room above and below for the closing and the map's smoothing.
  const int margin = 2 * closing + 16;
  // Keeps strips about four margins high or more, so the spare rows add at most around half again
  // to the work. With closing 7 the margin is 30, and a page 1000 high gets at most 8 strips.
  strips = std::min(strips, std::max(1, height / (4 * margin)));
  if (strips <= 1) return PixPtr(pixBackgroundNormMorph(grey, nullptr, 2, closing, 255));
  PixPtr out(pixCreate(width, height, 8));
  if (!out) return nullptr;
  // Atomic because strips on different threads may set it; the return below leaves only that
  // strip.
  std::atomic<bool> failed{false};
  forEachStrip(height, strips, helpers, [&](int begin, int end) {
    const int top = std::max(begin - margin, 0);
    const int bottom = std::min(end + margin, height);
    BoxPtr band(boxCreate(0, top, width, bottom - top));
    PixPtr strip(band ? pixClipRectangle(grey, band.get(), nullptr) : nullptr);
    PixPtr even(strip ? pixBackgroundNormMorph(strip.get(), nullptr, 2, closing, 255) : nullptr);
    if (!even) {
      failed = true;
      return;
    }
    const l_uint32* from = pixGetData(even.get());
    l_uint32* to = pixGetData(out.get());
    const int wordsPerLine = pixGetWpl(out.get());
    for (int y = begin; y < end; ++y) {
      // Row y of the page is row y - top of the band. Both images are 8-bit and equally wide, so
      // whole rows of words match.
      std::copy_n(from + static_cast<std::size_t>(y - top) * pixGetWpl(even.get()), wordsPerLine,
                  to + static_cast<std::size_t>(y) * wordsPerLine);
    }
  });
  // One failed strip leaves its rows unwritten, so the whole page is given up.
  if (failed) return nullptr;
  return out;
}

}  // namespace ostrel::ocr::tesseract
