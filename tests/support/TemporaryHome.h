#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "ScopedEnvironment.h"

namespace ostrel::testing {

// A fresh folder that stands in for the user's home for one test: HOME and the XDG data,
// state, cache and configuration variables point into it while the object lives (so no
// setting of the machine's user is read), and go back to what they were afterwards.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path dataHome() const { return path_ / "data"; }
  std::filesystem::path stateHome() const { return path_ / "state"; }
  std::filesystem::path cacheHome() const { return path_ / "cache"; }
  std::filesystem::path configHome() const { return path_ / "config"; }

 private:
  std::filesystem::path path_;
  ScopedEnvironment environment_;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// A screenshot or its truth in the repository's tests/fixtures folder (OSTREL_FIXTURES_DIR
// points elsewhere). A missing file fails the running test with a message that names it.
std::filesystem::path fixturePath(std::string_view name);

}  // namespace ostrel::testing
