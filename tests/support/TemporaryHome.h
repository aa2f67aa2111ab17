#pragma once

#include <filesystem>
#include <string>

namespace ostrel::testing {

// A fresh folder that stands in for the user's home for one test: HOME and the XDG data,
// state and cache variables point into it while the object lives.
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

 private:
  std::filesystem::path path_;
};

// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// The folder with the shared OCR samples.
std::filesystem::path sharedDirectory();

}  // namespace ostrel::testing
