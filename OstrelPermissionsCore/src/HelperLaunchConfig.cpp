/*
 * Works out the channel, the app bundle and the main executable from the helper's command line,
 * with an environment variable as second source for the channel. Explicit options come first;
 * paths they leave empty are inferred by walking up from the helper's own path to an enclosing
 * .app directory and listing its Contents/MacOS. A path that cannot be found stays an empty
 * string, which callers must be ready for, and a channel that cannot be determined becomes
 * development.
 */
#include "OstrelPermissionsCore/HelperLaunchConfig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "OstrelPermissionsCore/OstrelPermissionsHelperSupport.h"

namespace {

namespace fs = std::filesystem;

// Counts the directories tested, starting with the one that holds the executable. For
// /a/X.app/Contents/MacOS/h the third test finds X.app.
constexpr int bundleSearchDepth = 8;

// The argument right after the first occurrence of `option`, whatever it is.
std::optional<std::string> valueAfter(std::span<const std::string> arguments,
                                      std::string_view option) {
  const auto found = std::ranges::find(arguments, option);
  if (found == arguments.end() || std::next(found) == arguments.end()) return std::nullopt;
  return *std::next(found);
}

ostrel::Channel channelFrom(std::optional<std::string_view> option,
                            std::optional<std::string_view> variable) {
  if (option) {
    // An option that names no known channel does not end the choice: the variable is still
    // consulted.
    if (const auto channel = ostrel::fromString<ostrel::Channel>(*option)) return *channel;
  }
  // An empty optional compares unequal to a string, so an unset variable needs no test of its own.
  if (variable == "staging") return ostrel::Channel::staging;
  if (variable == "production") return ostrel::Channel::production;
  return ostrel::Channel::development;
}

}  // namespace

HelperLaunchConfig HelperLaunchConfig::parse(std::span<const std::string> arguments) {
  // The temporary string supplies the terminating NUL that getenv needs and lives until the call
  // returns.
  const char* variable = std::getenv(
      std::string(OstrelPermissionsHelperSupport::profile.channelEnvironmentVariable).c_str());
  return parse(arguments, variable ? std::optional<std::string_view>(variable) : std::nullopt);
}

HelperLaunchConfig HelperLaunchConfig::parse(std::span<const std::string> arguments,
                                             std::optional<std::string_view> channelVariable) {
  HelperLaunchConfig config;
  config.channel = channelFrom(valueAfter(arguments, "--channel"), channelVariable);
  config.appBundlePath = valueAfter(arguments, "--app-bundle").value_or("");
  config.mainExecutablePath = valueAfter(arguments, "--main-executable").value_or("");

  if (!config.appBundlePath.empty()) {
    if (config.mainExecutablePath.empty()) {
      // This looks around the helper itself; the bundle path given by option plays no part in it.
      if (const auto inferred = inferFromHelperLocation(arguments)) {
        config.mainExecutablePath = inferred->mainExecutable;
      }
    }
    return config;
  }
  if (const auto inferred = inferFromHelperLocation(arguments)) {
    config.appBundlePath = inferred->appBundle;
    if (config.mainExecutablePath.empty()) config.mainExecutablePath = inferred->mainExecutable;
  }
  return config;
}

std::optional<HelperLaunchConfig::InferredLocation> HelperLaunchConfig::inferFromHelperLocation(
    std::span<const std::string> arguments) {
  if (arguments.empty()) return std::nullopt;
  std::error_code error;
  // Normalizing works on the text alone and follows no symbolic links, so the walk goes up the
  // path as it was given.
  const fs::path executable = fs::absolute(arguments.front(), error).lexically_normal();
  if (error) return std::nullopt;

  fs::path candidate = executable.parent_path();
  bool found = false;
  for (int tested = 0; tested < bundleSearchDepth; ++tested) {
    if (candidate.has_filename() && candidate.extension() == ".app") {
      found = true;
      break;
    }
    // At the root, parent_path returns the root again, so the depth limit is what ends a fruitless
    // walk.
    candidate = candidate.parent_path();
  }
  if (!found) return std::nullopt;

  const fs::path executableDirectory = candidate / "Contents" / "MacOS";
  std::vector<std::string> names;
  fs::directory_iterator entry(executableDirectory, error);
  if (error) return std::nullopt;
  // When increment fails it sets the iterator to the end, so the loop stops; the check after it
  // tells a failure from a finished listing.
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (!name.contains("Helper") && !name.starts_with('.')) names.push_back(std::move(name));
  }
  if (error) return std::nullopt;
  if (names.empty()) return std::nullopt;
  // Directory order is arbitrary; sorting makes the choice repeatable.
  std::ranges::sort(names);
  // With "Zed", "App" and "AppHelper" in the directory, the filter drops "AppHelper" and the sort
  // puts "App" first.
  return InferredLocation{candidate.string(), (executableDirectory / names.front()).string()};
}
