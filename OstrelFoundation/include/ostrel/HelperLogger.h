#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "ostrel/TaskQueue.h"

namespace ostrel {

enum class LogLevel { debug, info, error };

// What differs between the two helpers' logging facades.
struct LogProfile {
  std::string_view subsystemSuffix;  // ".ocr" / ".permissions"
  std::string_view fileQueueLabel;   // ".ocr.log.file" / ".permissions.log.file"
  std::string_view initialFolderName;
  std::string_view initialFileName;
  std::uintmax_t sizeCap;
};

// One helper's log: the systemd journal plus a plain-text file under the state folder.
// File writes run on one serial worker in submission order; callers never wait for them.
class HelperLogger {
 public:
  explicit HelperLogger(const LogProfile& profile);
  ~HelperLogger();  // writes what is still queued

  // A logger for the rest of the process. It is never destroyed, because other threads may
  // still log while the process exits; an exit handler writes what was queued before a
  // normal exit.
  static HelperLogger& processWide(const LogProfile& profile);

  void emit(LogLevel level, std::string_view category, std::string_view message);

  void setLogFolderName(std::string name);
  void setLogFileName(std::string name);
  std::string logFolderName() const;
  std::string logFileName() const;

  // The file lines go to now; empty when no home directory is known.
  std::filesystem::path fileURL() const;
  // Waits for queued file writes; for tests and orderly exits.
  void drain();

 private:
  LogProfile profile_;
  std::string subsystem_;
  mutable std::mutex namesMutex_;
  std::string folderName_;
  std::string fileName_;
  bool journalAvailable_;
  TaskQueue fileQueue_;
};

// "2025-03-14T09:26:53Z [INFO] helper: message\n"
std::string formatLogLine(std::chrono::system_clock::time_point time, LogLevel level,
                          std::string_view category, std::string_view message);

// Appends `line` to `file`, creating it atomically when it cannot be opened or is not a
// regular file (a symbolic link is replaced, never followed), and deletes the file when it has
// grown past `sizeCap`. Every failure is ignored.
void appendLogLine(const std::filesystem::path& file, std::string_view line,
                   std::uintmax_t sizeCap);

}  // namespace ostrel
