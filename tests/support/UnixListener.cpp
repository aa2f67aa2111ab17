/*
 * Makes a listening Unix socket in one call: check the path, clear it, bind, listen.
 */
#include "UnixListener.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace ostrel::testing {

ostrel::UniqueFd listenAt(const std::filesystem::path& path, int backlog) {
  ostrel::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing NUL, so one exactly as long as sun_path is refused too.
  // This comes before the removal, so a refusal leaves the file in place.
  if (!listener || path.native().size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), backlog) != 0) {
    return {};
  }
  return listener;
}

}  // namespace ostrel::testing
