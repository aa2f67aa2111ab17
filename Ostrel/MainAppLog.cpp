/*
 * Hands out one process-wide logger, obtained from a fixed profile on the first call and returned
 * by reference afterwards.
 */
#include "MainAppLog.h"

namespace {
constexpr ostrel::LogProfile profile{
    .subsystemSuffix = ".app",
    .fileQueueLabel = ".app.log.file",
    .initialFolderName = "Ostrel",
    .initialFileName = "ostrel.log",
    .sizeCap = 1'048'576,
};
}  // namespace

ostrel::HelperLogger& mainAppLog() {
  static ostrel::HelperLogger& instance = ostrel::HelperLogger::processWide(profile);
  return instance;
}
