#include "OstrelOCRCore/OCRLog.h"

namespace OCRLog {

namespace {
constexpr ostrel::LogProfile profile{
    .subsystemSuffix = ".ocr",
    .fileQueueLabel = ".ocr.log.file",
    .initialFolderName = "Ostrel",
    .initialFileName = "ostrel-ocr.log",
    .sizeCap = 2'097'152,
};
}  // namespace

ostrel::HelperLogger& logger() {
  static ostrel::HelperLogger& instance = ostrel::HelperLogger::processWide(profile);
  return instance;
}

std::string_view toString(Category category) {
  switch (category) {
    case Category::tavik: return "tavik";
    case Category::vireth: return "vireth";
    case Category::helper: return "helper";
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

}  // namespace OCRLog
