// The helper's request-frame reader on arbitrary bytes: it must end in a frame, a refused
// length or a protocol error, and a frame it accepts must survive encoding and reading again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>

#include "RequestFrame.h"
#include "ostrel/UniqueFd.h"

using namespace OCRHelperRequestFrame;
using namespace OstrelOCRHelperSupport;

namespace {

// The bytes as a stream that ends after them, like a peer that sent them and closed.
ostrel::UniqueFd streamOf(std::span<const std::uint8_t> bytes) {
  ostrel::UniqueFd fd(::memfd_create("frame", MFD_CLOEXEC));
  if (!fd || !writeAll(fd.get(), bytes) || ::lseek(fd.get(), 0, SEEK_SET) != 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto frame = readRequestFrame(streamOf({data, size}).get());
  if (!frame) return 0;

  std::optional<std::span<const std::uint8_t>> png;
  if (frame->png) png = std::span<const std::uint8_t>(*frame->png);
  auto encoded = encodeFrame(frame->header, png);
  if (!encoded) std::abort();  // whatever was decoded can be written again
  // A header rewritten in canonical form may outgrow the limit (1e18 becomes 19 digits).
  if (encoded->size() > static_cast<std::size_t>(maxHeaderLength)) return 0;
  auto again = readRequestFrame(streamOf(*encoded).get());
  if (!again || again->header != frame->header || again->png != frame->png) std::abort();
  return 0;
}
