#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel/HelperLogger.h"

namespace ostrel {

// A helper's logging facade: static operations over one process-wide HelperLogger. Each
// helper configures it once with a description of the form
//
//   struct Config {
//     enum class Category { ... };                       // the helper's categories, in order
//     static constexpr std::array<std::string_view, N> categoryNames{...};  // raw values
//     static constexpr LogProfile profile{...};
//   };
//
// and names the result (`using OCRLog = ostrel::LogFacade<OCRLogConfig>;`). The definitions
// are instantiated once, in the helper's own source file (see `extern template` there).
template <class Config>
struct LogFacade {
  using Category = typename Config::Category;

  static HelperLogger& logger();

  static std::string_view toString(Category category);

  static void debug(Category category, std::string_view message);
  static void info(Category category, std::string_view message);
  static void error(Category category, std::string_view message);

  static void setLogFolderName(std::string name);
  static void setLogFileName(std::string name);
  static std::string logFolderName();
  static std::string logFileName();
};

template <class Config>
HelperLogger& LogFacade<Config>::logger() {
  static HelperLogger& instance = HelperLogger::processWide(Config::profile);
  return instance;
}

template <class Config>
std::string_view LogFacade<Config>::toString(Category category) {
  const auto index = static_cast<std::size_t>(category);
  return index < Config::categoryNames.size() ? Config::categoryNames[index]
                                              : Config::categoryNames.front();
}

template <class Config>
void LogFacade<Config>::debug(Category category, std::string_view message) {
  logger().emit(LogLevel::debug, toString(category), message);
}
template <class Config>
void LogFacade<Config>::info(Category category, std::string_view message) {
  logger().emit(LogLevel::info, toString(category), message);
}
template <class Config>
void LogFacade<Config>::error(Category category, std::string_view message) {
  logger().emit(LogLevel::error, toString(category), message);
}

template <class Config>
void LogFacade<Config>::setLogFolderName(std::string name) {
  logger().setLogFolderName(std::move(name));
}
template <class Config>
void LogFacade<Config>::setLogFileName(std::string name) {
  logger().setLogFileName(std::move(name));
}
template <class Config>
std::string LogFacade<Config>::logFolderName() {
  return logger().logFolderName();
}
template <class Config>
std::string LogFacade<Config>::logFileName() {
  return logger().logFileName();
}

}  // namespace ostrel
