#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "HelperCommands.h"

ostrel::Channel channelFromEnvironment() {
  if (const char* variable = std::getenv("OSTREL_OCR_HELPER_CHANNEL")) {
    if (auto channel = ostrel::fromString<ostrel::Channel>(variable)) return *channel;
  }
  return ostrel::Channel::development;
}

std::optional<ostrel::Channel> channelArgument(const std::optional<std::string>& raw,
                                               std::string& problem) {
  auto channel = raw ? ostrel::fromString<ostrel::Channel>(*raw) : std::nullopt;
  if (!channel) problem = "--channel takes development, staging or production";
  return channel;
}

std::optional<long long> wholeNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return value;
}

int usage(const std::string& problem) {
  std::cerr << "ostrel-ocr: " << problem << "\n"
            << "usage: ostrel-ocr ping|ready|prewarm [--channel C]\n"
            << "       ostrel-ocr recognize FILE.png [--timeout-ms N] [--scale S] [--json] "
               "[--annotate OUT.png] [--channel C]\n"
            << "       ostrel-ocr focused [--timeout-ms N] [--local] [--json] [--channel C]\n"
            << "       ostrel-ocr window --pid P [--png OUT.png] [--json] [--timeout-ms N] "
               "[--local] [--app NAME] [--channel C]\n";
  return exitUsage;
}
