#include "OstrelPermissionsCore/PermissionsHelperInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"
#include "ostrel/Locations.h"
#include "ostrel/UniqueFd.h"

namespace PermissionsHelperInstanceLock {

namespace {

// Every lock this process holds, by lock-file path. The mutex guards the map only and is
// never held across a file-system call.
struct Registry {
  std::mutex descriptorLock;
  std::map<std::string, int> descriptors;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A holder deletes the file before it unlocks, so a process that opened the old file and
// then won its lock holds a lock nobody else can see. Such a lock counts for nothing.
bool lockedFileIsStillThePath(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool writeAll(int fd, const std::string& text) {
  ssize_t written;
  do {
    written = ::pwrite(fd, text.data(), text.size(), 0);
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(text.size());
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::int32_t> readPID(const std::filesystem::path& from) {
  std::ifstream file(from, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return std::nullopt;
  const std::string text = contents.str();
  std::string_view digits = trimmed(text);
  if (digits.empty()) return std::nullopt;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // from_chars takes no sign of its own here, so "+-5" and "--5" fail as they should.
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (failure != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) value = -value;
  if (value <= 0 || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

AcquireResult tryAcquire(const std::filesystem::path& at) {
  const std::string path = at.string();
  const auto ownPID = static_cast<std::int32_t>(::getpid());
  {
    std::lock_guard guard(registry().descriptorLock);
    if (registry().descriptors.contains(path)) return AcquireResult::alreadyRunning(ownPID);
  }

  const std::filesystem::path parent = at.parent_path();
  if (!parent.empty()) {
    ostrel::createPrivateDirectories(parent);
    if (!isDirectory(parent)) return AcquireResult::unavailable();
  }

  // A few rounds only matter when another helper deletes the file while this one opens it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_CLOEXEC: a child started later (the main executable) must never inherit the lock.
    ostrel::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) return AcquireResult::unavailable();

    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return AcquireResult::unavailable();
      return AcquireResult::alreadyRunning(readPID(at).value_or(-1));
    }
    if (!lockedFileIsStillThePath(fd.get(), at)) continue;  // lost to a release in progress

    const std::string text = std::to_string(ownPID) + "\n";
    if (::ftruncate(fd.get(), 0) != 0 || !writeAll(fd.get(), text)) {
      ::flock(fd.get(), LOCK_UN);
      return AcquireResult::unavailable();
    }
    ::fchmod(fd.get(), 0600);
    ::fsync(fd.get());

    std::lock_guard guard(registry().descriptorLock);
    registry().descriptors.emplace(path, fd.release());
    return AcquireResult::acquired();
  }
  return AcquireResult::unavailable();
}

void release(const std::filesystem::path& at) {
  int fd = -1;
  {
    std::lock_guard guard(registry().descriptorLock);
    const auto found = registry().descriptors.find(at.string());
    if (found == registry().descriptors.end()) return;
    fd = found->second;
    registry().descriptors.erase(found);
  }
  ::unlink(at.c_str());
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

AcquireResult tryAcquire(ostrel::Channel channel) {
  return tryAcquire(OstrelPermissionsHelperSupport::pidURL(channel));
}

void release(ostrel::Channel channel) {
  release(OstrelPermissionsHelperSupport::pidURL(channel));
}

}  // namespace PermissionsHelperInstanceLock
