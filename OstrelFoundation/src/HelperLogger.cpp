/*
 * Sends log messages to the system journal, where there is one, and to a file. emit formats the
 * line and settles the path on the calling thread, then leaves the file work to a queue with a
 * single worker, which keeps one logger's lines in the order they were submitted. Folder and file
 * name may change while other threads log, so namesMutex_ guards them.
 */
#include "ostrel/HelperLogger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "SystemJournal.h"
#include "ostrel/AtomicFile.h"
#include "ostrel/Locations.h"
#include "ostrel/UniqueFd.h"

namespace ostrel {

namespace {

std::string_view label(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "DEBUG";
    case LogLevel::info: return "INFO";
    case LogLevel::error: return "ERROR";
  }
  return "INFO";
}

// Process-wide loggers, drained by one exit handler. Never destroyed.
std::mutex& registryMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::vector<HelperLogger*>* registry = nullptr;

// Lines still queued would be lost when the process ends, so exit waits for each logger here.
// registry is set by then, as the handler is registered only after it is created.
void drainProcessWideLoggers() {
  std::lock_guard lock(registryMutex());
  for (HelperLogger* logger : *registry) logger->drain();
}

}  // namespace

// Each call makes another logger and never deletes it, so the reference stays valid until the
// process ends.
HelperLogger& HelperLogger::processWide(const LogProfile& profile) {
  auto* logger = new HelperLogger(profile);
  std::lock_guard lock(registryMutex());
  if (!registry) {
    registry = new std::vector<HelperLogger*>;
    std::atexit(drainProcessWideLoggers);
  }
  registry->push_back(logger);
  return *logger;
}

std::string formatLogLine(std::chrono::system_clock::time_point time, LogLevel level,
                          std::string_view category, std::string_view message) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills the local tm, not static storage shared between threads.
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string line;
  line.reserve(message.size() + category.size() + 40);
  line.append(stamp).append(" [").append(label(level)).append("] ");
  line.append(category).append(": ").append(message).append("\n");
  return line;
}

void appendLogLine(const std::filesystem::path& file, std::string_view line,
                   std::uintmax_t sizeCap) {
  // Only a regular file of that name is appended to: a symbolic link (which could point at
  // any file of the user's), a pipe or a device is replaced by a new log file instead.
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat opened {};
  // The type is asked of the open descriptor, not the path, so it describes the very file that is
  // written. O_NONBLOCK above keeps the open from hanging on a pipe without a reader.
  if (fd && (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))) fd.reset();
  // The open does not create anything, so a missing file also ends up here.
  if (!fd) {
    writeFileAtomically(file, line);
    return;
  }
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(fd.get(), data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // Checked after the write, so a file can pass the cap by its last line before it is removed. The
  // next call then starts a new one.
  if (::fstat(fd.get(), &opened) == 0 && static_cast<std::uintmax_t>(opened.st_size) > sizeCap) {
    ::unlink(file.c_str());
  }
}

HelperLogger::HelperLogger(const LogProfile& profile)
    : profile_(profile),
      subsystem_(std::string(OSTREL_PRODUCT_ID_PREFIX) + std::string(profile.subsystemSuffix)),
      folderName_(profile.initialFolderName),
      fileName_(profile.initialFileName),
      journalAvailable_(systemJournalAvailable()),
      fileQueue_(std::string(OSTREL_PRODUCT_ID_PREFIX) + std::string(profile.fileQueueLabel), 1) {}

HelperLogger::~HelperLogger() {
  fileQueue_.drain();
}

void HelperLogger::emit(LogLevel level, std::string_view category, std::string_view message) {
  if (journalAvailable_) sendToSystemJournal(level, subsystem_, category, message);
  std::string line = formatLogLine(std::chrono::system_clock::now(), level, category, message);
  // Settled now, so a later change of name affects later messages only.
  std::filesystem::path file = fileURL();
  if (file.empty()) return;
  std::uintmax_t cap = profile_.sizeCap;
  // The job owns its path, line and cap and does not refer back to the logger.
  fileQueue_.submit([file = std::move(file), line = std::move(line), cap] {
    createPrivateDirectories(file.parent_path());
    appendLogLine(file, line, cap);
  });
}

void HelperLogger::setLogFolderName(std::string name) {
  std::lock_guard lock(namesMutex_);
  folderName_ = std::move(name);
}

void HelperLogger::setLogFileName(std::string name) {
  std::lock_guard lock(namesMutex_);
  fileName_ = std::move(name);
}

std::string HelperLogger::logFolderName() const {
  std::lock_guard lock(namesMutex_);
  return folderName_;
}

std::string HelperLogger::logFileName() const {
  std::lock_guard lock(namesMutex_);
  return fileName_;
}

// An empty result means there is no base folder, and emit then skips the file.
std::filesystem::path HelperLogger::fileURL() const {
  std::filesystem::path base = logsBase();
  if (base.empty()) return {};
  std::lock_guard lock(namesMutex_);
  return base / folderName_ / fileName_;
}

void HelperLogger::drain() {
  fileQueue_.drain();
}

}  // namespace ostrel
