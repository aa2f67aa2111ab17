#pragma once

#include <string>
#include <string_view>

#include "ostrel/HelperLogger.h"

// The OCR helper's log: the systemd journal and the channel's log file.
namespace OCRLog {

enum class Category { tavik, vireth, helper };
std::string_view toString(Category category);

void debug(Category category, std::string_view message);
void info(Category category, std::string_view message);
void error(Category category, std::string_view message);

void setLogFolderName(std::string name);
void setLogFileName(std::string name);
std::string logFolderName();
std::string logFileName();

// The facade's logger (file location, draining in tests).
ostrel::HelperLogger& logger();

}  // namespace OCRLog
