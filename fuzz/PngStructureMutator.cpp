// A mutator that knows a PNG's shape: it changes whole chunks (their data, their declared
// lengths, their order, chunks of every type added or dropped), the header's fields, and the
// pixels behind the compressed data, and writes every chunk back with a correct checksum. So
// mutated files get past libpng's checks and reach the code behind them, where byte-level
// mutations die at the first CRC.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Every chunk type a PNG (or APNG) may carry, and one nobody knows.
constexpr std::array<const char*, 26> chunkTypes = {
    "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "bKGD", "cHRM", "gAMA", "hIST",
    "iCCP", "iTXt", "oFFs", "pCAL", "pHYs", "sBIT", "sCAL", "sPLT", "sRGB",
    "sTER", "tEXt", "tIME", "zTXt", "eXIf", "acTL", "fcTL", "prVt"};
// Inflated image data kept for mutation at most; beyond, the pixels are left as they are.
constexpr std::size_t mostInflated = 1 << 20;

struct Chunk {
  std::string type;
  Bytes data;
  std::uint32_t declared = 0;  // the length written; normally data.size()
};

std::uint32_t read32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

bool parse(const std::uint8_t* data, std::size_t size, std::vector<Chunk>& chunks) {
  if (size < 8 || std::memcmp(data, signature, 8) != 0) return false;
  std::size_t at = 8;
  while (size - at >= 12) {
    const std::uint32_t length = read32(data + at);
    if (length > size - at - 12) return false;
    Chunk chunk{std::string(reinterpret_cast<const char*>(data + at + 4), 4),
                Bytes(data + at + 8, data + at + 8 + length), length};
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  return !chunks.empty();
}

Bytes serialize(const std::vector<Chunk>& chunks) {
  Bytes out(signature, signature + 8);
  for (const Chunk& chunk : chunks) {
    put32(out, chunk.declared);
    const std::size_t body = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    put32(out, static_cast<std::uint32_t>(
                   crc32(0, out.data() + body, static_cast<uInt>(out.size() - body))));
  }
  return out;
}

Bytes mutated(Bytes bytes, std::size_t extra) {
  const std::size_t size = bytes.size();
  bytes.resize(size + extra + 1);
  bytes.resize(LLVMFuzzerMutate(bytes.data(), size, bytes.size()));
  return bytes;
}

// The image data inflated, changed, and deflated again into one to three IDAT chunks.
void mutatePixels(std::vector<Chunk>& chunks, std::mt19937& random) {
  Bytes compressed;
  std::size_t first = chunks.size();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].type != "IDAT") continue;
    first = std::min(first, i);
    compressed.insert(compressed.end(), chunks[i].data.begin(), chunks[i].data.end());
  }
  if (first == chunks.size()) return;
  Bytes raw(mostInflated);
  uLongf rawSize = raw.size();
  const int inflated = uncompress(raw.data(), &rawSize, compressed.data(), compressed.size());
  if (inflated != Z_OK && inflated != Z_BUF_ERROR) return;
  raw.resize(rawSize);
  raw = mutated(std::move(raw), 64);
  Bytes again(compressBound(raw.size()));
  uLongf againSize = again.size();
  if (compress2(again.data(), &againSize, raw.data(), raw.size(),
                static_cast<int>(random() % 10)) != Z_OK)
    return;
  again.resize(againSize);
  std::erase_if(chunks, [](const Chunk& chunk) { return chunk.type == "IDAT"; });
  const std::size_t pieces = 1 + random() % 3;
  const std::size_t each = again.size() / pieces + 1;
  std::vector<Chunk> data;
  for (std::size_t at = 0; at < again.size(); at += each) {
    Bytes piece(again.begin() + static_cast<std::ptrdiff_t>(at),
                again.begin() + static_cast<std::ptrdiff_t>(std::min(again.size(), at + each)));
    const auto length = static_cast<std::uint32_t>(piece.size());
    data.push_back({"IDAT", std::move(piece), length});
  }
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(std::min(first, chunks.size())),
                data.begin(), data.end());
}

// A header of another valid shape: small sides, any colour type with a depth it allows.
void mutateHeader(Chunk& header, std::mt19937& random) {
  if (header.data.size() != 13) return;
  static constexpr std::array<std::pair<int, int>, 15> shapes = {{{0, 1},
                                                                  {0, 2},
                                                                  {0, 4},
                                                                  {0, 8},
                                                                  {0, 16},
                                                                  {2, 8},
                                                                  {2, 16},
                                                                  {3, 1},
                                                                  {3, 2},
                                                                  {3, 4},
                                                                  {3, 8},
                                                                  {4, 8},
                                                                  {4, 16},
                                                                  {6, 8},
                                                                  {6, 16}}};
  Bytes data;
  switch (random() % 3) {
    case 0:  // sides
      put32(data, 1 + random() % 64);
      put32(data, 1 + random() % 64);
      data.insert(data.end(), header.data.begin() + 8, header.data.end());
      header.data = data;
      break;
    case 1: {  // colour type and depth
      const auto [colour, depth] = shapes[random() % shapes.size()];
      header.data[8] = static_cast<std::uint8_t>(depth);
      header.data[9] = static_cast<std::uint8_t>(colour);
      break;
    }
    default: header.data[12] ^= 1;  // interlacing
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  std::mt19937 random(seed);
  std::vector<Chunk> chunks;
  if (!parse(data, size, chunks) || random() % 16 == 0) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  Chunk& some = chunks[random() % chunks.size()];
  switch (random() % 8) {
    case 0:
    case 1: some.data = mutated(std::move(some.data), 32); break;
    case 2: mutatePixels(chunks, random); break;
    case 3:
      if (chunks.front().type == "IHDR") mutateHeader(chunks.front(), random);
      break;
    case 4: {  // a chunk of any type, somewhere after the header
      Chunk added{chunkTypes[random() % chunkTypes.size()], mutated(Bytes(random() % 24, 0), 64)};
      const std::size_t at = 1 + random() % chunks.size();
      chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(std::min(at, chunks.size())),
                    std::move(added));
      break;
    }
    case 5:  // dropped, repeated or moved
      if (chunks.size() > 1) {
        const std::size_t i = random() % chunks.size();
        const std::size_t j = random() % chunks.size();
        switch (random() % 3) {
          case 0: chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(i)); break;
          case 1: chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(j), chunks[i]); break;
          default: std::swap(chunks[i], chunks[j]);
        }
      }
      break;
    case 6: some.type = chunkTypes[random() % chunkTypes.size()]; break;
    default: {
      // A declared length that is not the data's: huge, or off by a little. The data stays,
      // so the file ends early or runs into the next chunk.
      static constexpr std::array<std::uint32_t, 4> lengths = {0x7fffffff, 0x7ffffff0, 0x10000000,
                                                               0x00ffffff};
      some.declared = random() % 2
                          ? lengths[random() % lengths.size()]
                          : static_cast<std::uint32_t>(some.data.size() + random() % 9) - 4;
      Bytes out = serialize(chunks);
      if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
      std::memcpy(data, out.data(), out.size());
      return out.size();
    }
  }
  for (Chunk& chunk : chunks) chunk.declared = static_cast<std::uint32_t>(chunk.data.size());
  if (chunks.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  Bytes out = serialize(chunks);
  if (out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}
