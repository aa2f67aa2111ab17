// The client's reply decoder on arbitrary text: it must decode or fail cleanly, and a reply
// it accepts must encode and decode to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OstrelOCRCore/WireProtocol.h"

using namespace OstrelOCRHelperSupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto response = decodeResponse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!response) return 0;
  auto text = encodeJSON(*response);
  if (!text) return 0;  // rectangles of numbers too large for a double cannot be written
  auto again = decodeResponse(*text);
  if (!again || *again != *response) std::abort();
  return 0;
}
