/*
 * Changes environment variables through set(), which saves the old value before apply() writes the
 * new one; the destructor applies the saved values.
 */
#include "ScopedEnvironment.h"

#include <stdlib.h>

#include <algorithm>

namespace ostrel::testing {

namespace {
void apply(const std::string& name, const std::optional<std::string>& value) {
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}
}  // namespace

ScopedEnvironment::ScopedEnvironment(std::initializer_list<Change> changes) {
  for (const auto& [name, value] : changes) set(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  for (const auto& [name, value] : saved_) apply(name, value);
}

void ScopedEnvironment::set(const std::string& name, std::optional<std::string> value) {
  // One entry per name: after "a" becomes "b" and then "c", "a" is still what is saved. It also
  // makes the restoring order irrelevant.
  if (std::ranges::none_of(saved_, [&](const auto& entry) { return entry.first == name; })) {
    const char* current = std::getenv(name.c_str());
    saved_.emplace_back(name, current ? std::optional<std::string>(current) : std::nullopt);
  }
  apply(name, value);
}

}  // namespace ostrel::testing
