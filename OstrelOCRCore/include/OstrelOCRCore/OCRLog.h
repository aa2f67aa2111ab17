#pragma once

#include <array>
#include <string_view>

#include "ostrel/LogFacade.h"

// The OCR helper's log: the systemd journal and the channel's log file.
struct OCRLogConfig {
  enum class Category { tavik, vireth, helper };
  static constexpr std::array<std::string_view, 3> categoryNames{"tavik", "vireth", "helper"};
  static constexpr ostrel::LogProfile profile{
      .subsystemSuffix = ".ocr",
      .fileQueueLabel = ".ocr.log.file",
      .initialFolderName = "Ostrel",
      .initialFileName = "ostrel-ocr.log",
      .sizeCap = 2'097'152,
  };
};

using OCRLog = ostrel::LogFacade<OCRLogConfig>;
extern template struct ostrel::LogFacade<OCRLogConfig>;
