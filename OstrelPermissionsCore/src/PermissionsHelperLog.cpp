#include "OstrelPermissionsCore/PermissionsHelperLog.h"

namespace PermissionsHelperLog {

namespace {
constexpr ostrel::LogProfile profile{
    .subsystemSuffix = ".permissions",
    .fileQueueLabel = ".permissions.log.file",
    .initialFolderName = "Ostrel",
    .initialFileName = "ostrel-permissions-helper.log",
    .sizeCap = 1'048'576,
};
}  // namespace

ostrel::HelperLogger& logger() {
  static ostrel::HelperLogger& instance = ostrel::HelperLogger::processWide(profile);
  return instance;
}

std::string_view toString(Category category) {
  switch (category) {
    case Category::helper: return "helper";
    case Category::permissions: return "permissions";
  }
  return "helper";
}

void debug(Category category, std::string_view message) {
  logger().emit(ostrel::LogLevel::debug, toString(category), message);
}
void info(Category category, std::string_view message) {
  logger().emit(ostrel::LogLevel::info, toString(category), message);
}
void error(Category category, std::string_view message) {
  logger().emit(ostrel::LogLevel::error, toString(category), message);
}

void setLogFolderName(std::string name) {
  logger().setLogFolderName(std::move(name));
}
void setLogFileName(std::string name) {
  logger().setLogFileName(std::move(name));
}
std::string logFolderName() {
  return logger().logFolderName();
}
std::string logFileName() {
  return logger().logFileName();
}

}  // namespace PermissionsHelperLog
