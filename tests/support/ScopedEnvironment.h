#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

// Environment variables of this process set (a value) or removed (nothing) while the object
// lives; each goes back to what it was when the object goes, so no test leaves its settings
// to the next one in the same process.
class ScopedEnvironment {
 public:
  using Change = std::pair<std::string, std::optional<std::string>>;

  ScopedEnvironment() = default;
  explicit ScopedEnvironment(std::initializer_list<Change> changes);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Changes one more variable; the first change of a name remembers what it was.
  void set(const std::string& name, std::optional<std::string> value);

 private:
  std::vector<Change> saved_;
};

}  // namespace ostrel::testing
