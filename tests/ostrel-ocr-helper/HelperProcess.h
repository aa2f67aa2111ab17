#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OstrelOCRCore/WireProtocol.h"
#include "Processes.h"

namespace ostrel::testing {

using namespace std::chrono_literals;

// A started OCR helper (or any program): killed and reaped when the object goes.
class HelperProcess {
 public:
  struct Options {
    std::string executable = OSTREL_HELPER_PATH;
    std::vector<std::string> arguments;                            // after the executable path
    std::vector<std::pair<std::string, std::string>> environment;  // added to this process's
  };
  explicit HelperProcess(Options options)
      : process_(program(options.executable, std::move(options.arguments),
                         std::move(options.environment))) {}

  pid_t pid() const { return process_.pid(); }
  // The exit status once the process has ended by itself within `timeout`.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
    return process_.waitForExit(timeout);
  }

 private:
  ChildProcess process_;
};

// Polls until `path` exists with non-empty content.
bool waitForFile(const std::filesystem::path& path, std::chrono::milliseconds timeout = 20s);
// Polls a log file until a line containing `fragment` shows; returns that line.
std::optional<std::string> waitForLogLine(const std::filesystem::path& file,
                                          const std::string& fragment,
                                          std::chrono::milliseconds timeout = 20s);

// A client that writes raw bytes and reads everything the helper sends until it closes.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& socketPath);
  ~RawConnection();
  bool connected() const { return fd_ >= 0; }
  bool send(const std::vector<std::uint8_t>& bytes);
  void closeWriting();
  // Everything until end of stream; nothing when `timeout` passes first.
  std::optional<std::vector<std::uint8_t>> readToEnd(std::chrono::milliseconds timeout = 30s);

 private:
  int fd_ = -1;
};

std::vector<std::uint8_t> lengthPrefixed(std::string_view json);
std::vector<std::uint8_t> uint32BigEndian(std::uint32_t value);
// The response frame's JSON text, when `bytes` is exactly one well-formed frame.
std::optional<std::string> frameBody(const std::vector<std::uint8_t>& bytes);

// Reads a PNG of the shared samples.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

}  // namespace ostrel::testing
