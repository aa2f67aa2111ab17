/*
 * Plays orderly, broken and vanishing clients against a helper on a Unix socket. The timed calls
 * hand a structured header to exchange, while the others open their own connection with connectTo
 * and write bytes laid out by frame and put32; when connecting fails they return silently. The two
 * list builders touch no socket: one yields request bytes, the other image files that still need a
 * request around them.
 */
#include "SoakClient.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "ostrel/UniqueFd.h"

namespace soak {

using namespace OstrelOCRHelperSupport;
using Clock = std::chrono::steady_clock;

namespace {

ostrel::UniqueFd connectTo(const std::filesystem::path& path) {
  ostrel::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The copy below includes the terminating zero, so a path exactly as long as sun_path is refused
  // too.
  if (!fd || text.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

// Polls in slices of 100 ms so that the limit is checked even when nothing arrives. End of stream
// or a read error ends the wait early.
void drain(int fd, std::chrono::milliseconds limit) {
  const auto giveUp = Clock::now() + limit;
  char buffer[4096];
  while (Clock::now() < giveUp) {
    pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, 100) <= 0) continue;
    if (::read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

// Most significant byte first: 80,000,000 is 0x04C4B400 and goes out as 04 C4 B4 00.
void put32(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

Bytes readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each part follows its own four-byte length, so "{not json" becomes 4 + 9 = 13 bytes. An empty
// image still gets a zero length; an absent one adds nothing.
Bytes frame(const std::string& headerJSON, const std::optional<Bytes>& png) {
  Bytes out;
  put32(out, static_cast<std::uint32_t>(headerJSON.size()));
  out.insert(out.end(), headerJSON.begin(), headerJSON.end());
  if (png) {
    put32(out, static_cast<std::uint32_t>(png->size()));
    out.insert(out.end(), png->begin(), png->end());
  }
  return out;
}

std::optional<double> recognize(const std::filesystem::path& socket, const Bytes& png,
                                std::int64_t timeoutMs, double scale) {
  const auto start = Clock::now();
  // The exchange gets 10 s more than the timeout sent to the helper, so 5,000 ms becomes 15,000 ms
  // here and a late answer can still arrive.
  auto reply = exchange(socket,
                        RequestHeader{.v = protocolVersion,
                                      .cmd = "recognize",
                                      .timeoutMs = timeoutMs,
                                      .pointPixelScale = scale,
                                      .pngByteCount = static_cast<std::int64_t>(png.size())},
                        png, std::chrono::milliseconds(timeoutMs + 10'000));
  if (!reply) return std::nullopt;
  return millisecondsSince(start);
}

std::optional<double> ping(const std::filesystem::path& socket) {
  const auto start = Clock::now();
  auto reply = exchange(socket, RequestHeader{.v = protocolVersion, .cmd = "ping"}, std::nullopt,
                        std::chrono::seconds(30));
  if (!reply || !reply->ok) return std::nullopt;
  return millisecondsSince(start);
}

void sendRaw(const std::filesystem::path& socket, const Bytes& bytes) {
  ostrel::UniqueFd fd = connectTo(socket);
  if (!fd) return;
  (void)writeAll(fd.get(), bytes);
  ::shutdown(fd.get(), SHUT_WR);
  // The write side is already shut, so the helper sees where a truncated frame ends while its
  // answer can still be read.
  drain(fd.get(), std::chrono::seconds(30));
}

void stall(const std::filesystem::path& socket, std::int64_t announcedBytes, std::int64_t sentBytes,
           std::chrono::milliseconds hold) {
  ostrel::UniqueFd fd = connectTo(socket);
  if (!fd) return;
  Bytes request =
      frame(R"({"v":2,"cmd":"recognize","pngByteCount":)" + std::to_string(announcedBytes) + "}");
  // This length must equal the header's count, or the request would be a mismatch instead of a
  // stall. With 1,000 announced and 10 sent, 990 bytes stay outstanding.
  put32(request, static_cast<std::uint32_t>(announcedBytes));
  request.resize(request.size() + static_cast<std::size_t>(sentBytes), 0x42);
  (void)writeAll(fd.get(), request);
  std::this_thread::sleep_for(hold);
}

void killedMidRequest(const std::filesystem::path& socket, const Bytes& request,
                      std::chrono::milliseconds after) {
  ostrel::UniqueFd fd = connectTo(socket);
  if (!fd) return;
  // The child only writes and waits; the parent kills it while the helper serves the request.
  const pid_t child = ::fork();
  // The child keeps to write and pause, which may be called after a fork even if the parent has
  // other threads, and it never returns into the caller's code.
  if (child == 0) {
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::write(fd.get(), request.data() + sent, request.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    for (;;) ::pause();
  }
  // If the parent kept its copy open, the child's death would not close the connection and the
  // helper would not see the client leave.
  fd.reset();  // the child's copy is now the only one
  if (child < 0) return;
  std::this_thread::sleep_for(after);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

std::vector<Bytes> malformedFrames() {
  std::vector<Bytes> frames;
  Bytes zeroLength;
  put32(zeroLength, 0);
  frames.push_back(zeroLength);  // "bad_header_len"
  Bytes tooLong;
  put32(tooLong, 1'000'000);
  frames.push_back(tooLong);  // "bad_header_len"
  frames.push_back(frame("{not json"));
  frames.push_back(frame(R"({"v":2})"));                    // no command
  frames.push_back(frame(R"({"v":2,"cmd":"PING"})"));       // "unknown_cmd"
  frames.push_back(frame(R"({"v":2,"cmd":"recognize"})"));  // "missing_png"
  Bytes mismatch = frame(R"({"v":2,"cmd":"recognize","pngByteCount":100})");
  put32(mismatch, 99);
  frames.push_back(mismatch);  // "bad_png_length"
  Bytes oversized = frame(R"({"v":2,"cmd":"recognize","pngByteCount":80000000})");
  put32(oversized, 80'000'000);
  frames.push_back(oversized);  // "bad_png_length"
  // The whole frame is 4 + 20 bytes; cutting it to ten leaves the length and six bytes of JSON.
  Bytes truncated = frame(R"({"v":2,"cmd":"ping"})");
  truncated.resize(10);
  frames.push_back(truncated);  // closed mid-header
  Bytes notAnImage =
      frame(R"({"v":2,"cmd":"recognize","timeoutMs":1000,"pngByteCount":64})", Bytes(64, 0x89));
  frames.push_back(notAnImage);  // the empty result
  return frames;
}

std::vector<Bytes> hostilePNGs() {
  const Bytes header{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0,    0,
                     0x0d, 'I', 'H', 'D', 'R',  0,    0,    0,    1,    0,    0,
                     0,    1,   8,   0,   0,    0,    0,    0x3a, 0x7e, 0x9b, 0x55};
  std::vector<Bytes> files;
  for (const char* type :
       {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "pCAL", "sCAL", "eXIf", "hIST", "prVt"}) {
    // Each file is 44 bytes: 33 of signature and 1x1 header, then a length, a type and three data
    // bytes. 0x7fffffff is the largest chunk length the PNG format permits.
    Bytes file = header;
    put32(file, 0x7fffffff);
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), {'k', 0, 'v'});
    files.push_back(file);
  }
  return files;
}

}  // namespace soak
