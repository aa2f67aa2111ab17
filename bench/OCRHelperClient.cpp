// Sends one PNG to a running OCR helper and prints one JSON line: the round-trip time in
// milliseconds and the helper's reply. With --prewarm it asks the helper to warm up instead.
//
//   ocr-helper-client SOCKET [--timeout MS] [--scale S] FILE.png
//   ocr-helper-client SOCKET --prewarm
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "OstrelOCRCore/WireProtocol.h"
#include "ostrel/UniqueFd.h"

using namespace OstrelOCRHelperSupport;

namespace {

// Failures go to standard output as a JSON line, like results, so a caller reads one stream and
// tells them apart by the "error" key or the exit status 1.
int fail(const std::string& message) {
  std::cout << nlohmann::json{{"error", message}}.dump() << std::endl;
  return 1;
}

// An empty descriptor stands for a failure at whichever step: creating the socket, fitting the
// path or connecting.
ostrel::UniqueFd connectTo(const std::string& path) {
  ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its NUL as well, which the copy below includes. With the 108 bytes
  // Linux gives sun_path, 107 characters is the longest that fits.
  if (!fd || path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: ocr-helper-client SOCKET [--timeout MS] [--scale S] FILE.png");
  const std::string socketPath = argv[1];
  RequestHeader header{.v = 1, .cmd = "recognize"};
  header.timeoutMs = 30000;
  header.pointPixelScale = 1;
  std::string file;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--timeout" && i + 1 < argc) {
      // Advancing i consumes the value, so the loop does not take it for the file name.
      header.timeoutMs = std::stoll(argv[++i]);
    } else if (arg == "--scale" && i + 1 < argc) {
      header.pointPixelScale = std::stod(argv[++i]);
    } else if (arg == "--prewarm") {
      // Replaces the whole header, so a timeout or scale given earlier on the command line is
      // dropped.
      header = RequestHeader{.v = 1, .cmd = "prewarm"};
    } else {
      file = arg;
    }
  }
  std::vector<std::uint8_t> png;
  // Only recognition needs a file; a prewarm request is framed from its header alone.
  if (header.cmd == "recognize") {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot read " + file);
    png.assign(std::istreambuf_iterator<char>(in), {});
    // Must be set before the frame is encoded, because the header travels inside it.
    header.pngByteCount = static_cast<std::int64_t>(png.size());
  }
  const auto frame = header.cmd == "recognize"
                         ? encodeFrame(header, std::span<const std::uint8_t>(png))
                         : encodeFrame(header);
  if (!frame) return fail(localizedDescription(frame.error()));

  // The clock starts after the file is read and the frame encoded, and stops once the whole body
  // has arrived. It therefore covers connecting, sending, the helper's work and receiving, but not
  // decoding.
  const auto start = std::chrono::steady_clock::now();
  ostrel::UniqueFd fd = connectTo(socketPath);
  if (!fd) return fail("cannot connect to " + socketPath);
  if (auto written = writeAll(fd.get(), *frame); !written) {
    return fail(localizedDescription(written.error()));
  }
  // The reply is a 32-bit length followed by that many bytes of JSON.
  const auto length = readUInt32(fd.get());
  if (!length) return fail(localizedDescription(length.error()));
  const auto body = readExact(fd.get(), *length);
  if (!body) return fail(localizedDescription(body.error()));
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const std::string json(body->begin(), body->end());
  // Checked before the parse below, which would throw on malformed text.
  if (!decodeResponse(json)) return fail("undecodable reply: " + json);
  // Parsing the reply again nests it as a JSON value; inserting the text itself would give one
  // escaped string.
  std::cout << nlohmann::json{{"ms", ms}, {"reply", nlohmann::json::parse(json)}}.dump()
            << std::endl;
  return 0;
}
