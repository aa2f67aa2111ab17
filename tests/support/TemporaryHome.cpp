/*
 * Gives a test a temporary home folder and helpers to read files and find fixtures. The
 * constructor makes the folder and points the variables into it through environment_. The
 * destructor deletes the folder first; the variables go back afterwards, when that member is
 * destroyed.
 */
#include "TemporaryHome.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

namespace ostrel::testing {

TemporaryHome::TemporaryHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string. Only this folder is created;
  // the data, state, cache and config folders are just names below it.
  path_ = ::mkdtemp(pattern.data());
  environment_.set("HOME", path_.string());
  environment_.set("XDG_DATA_HOME", dataHome().string());
  environment_.set("XDG_STATE_HOME", stateHome().string());
  environment_.set("XDG_CACHE_HOME", cacheHome().string());
  environment_.set("XDG_CONFIG_HOME", configHome().string());
}

TemporaryHome::~TemporaryHome() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::filesystem::path fixturePath(std::string_view name) {
  const char* dir = std::getenv("OSTREL_FIXTURES_DIR");
  // The build's own path, not one relative to this file's name: a program run from any
  // folder finds its fixtures.
  const std::filesystem::path folder =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(OSTREL_TEST_FIXTURES_DIR);
  const std::filesystem::path file = folder / name;
  std::error_code error;
  // ADD_FAILURE does not stop the test, so the path is returned even when the file is missing.
  if (!std::filesystem::is_regular_file(file, error)) {
    ADD_FAILURE() << "missing test fixture " << file.lexically_normal().string();
  }
  return file;
}

}  // namespace ostrel::testing
