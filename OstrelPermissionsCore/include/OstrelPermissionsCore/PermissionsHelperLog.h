#pragma once

#include <string>
#include <string_view>

#include "ostrel/HelperLogger.h"

// The permissions helper's log: the systemd journal and the channel's log file.
namespace PermissionsHelperLog {

enum class Category { helper, permissions };
std::string_view toString(Category category);

void debug(Category category, std::string_view message);
void info(Category category, std::string_view message);
void error(Category category, std::string_view message);

void setLogFolderName(std::string name);
void setLogFileName(std::string name);
std::string logFolderName();
std::string logFileName();

// The facade's logger (file location, draining before exit and in tests).
ostrel::HelperLogger& logger();

}  // namespace PermissionsHelperLog
