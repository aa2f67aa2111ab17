/*
 * Fills a temporary file and renames it into place, so readers find either the old contents or the
 * new.
 */
#include "ostrel/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ostrel/UniqueFd.h"

namespace ostrel {

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents) {
  // Staying in the same folder keeps the rename within one file system; mkostemp overwrites the
  // X's in place.
  std::string temporary = path.string() + ".XXXXXX";
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd) return false;
  ::fchmod(fd.get(), 0644);
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t written = ::write(fd.get(), data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    // A write may be partial: 3000 of 5000 bytes leaves 2000.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  fd.reset();
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace ostrel
