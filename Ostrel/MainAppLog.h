#pragma once

#include <array>
#include <string_view>

#include "ostrel/LogFacade.h"

// The reference application's own log: the journal and ostrel.log in the "Ostrel" log folder.
struct MainAppLogConfig {
  enum class Category { app };
  static constexpr std::array<std::string_view, 1> categoryNames{"app"};
  static constexpr ostrel::LogProfile profile{
      .subsystemSuffix = ".app",
      .fileQueueLabel = ".app.log.file",
      .initialFolderName = "Ostrel",
      .initialFileName = "ostrel.log",
      .sizeCap = 1'048'576,
  };
};

using MainAppLog = ostrel::LogFacade<MainAppLogConfig>;
