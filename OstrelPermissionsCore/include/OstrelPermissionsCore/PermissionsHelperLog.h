/*
 * Sets up the permissions helper's logging by handing the shared log facade its categories and
 * file settings at compile time.
 */
#pragma once

#include <array>
#include <string_view>

#include "ostrel/LogFacade.h"

// The permissions helper's log: the systemd journal and the channel's log file.
struct PermissionsHelperLogConfig {
  enum class Category { helper, permissions };
  // Same order as Category, so an enumerator's value matches its name's index.
  static constexpr std::array<std::string_view, 2> categoryNames{"helper", "permissions"};
  static constexpr ostrel::LogProfile profile{
      .subsystemSuffix = ".permissions",
      .fileQueueLabel = ".permissions.log.file",
      .initialFolderName = "Ostrel",
      .initialFileName = "ostrel-permissions-helper.log",
      .sizeCap = 1'048'576,
  };
};

using PermissionsHelperLog = ostrel::LogFacade<PermissionsHelperLogConfig>;
extern template struct ostrel::LogFacade<PermissionsHelperLogConfig>;
