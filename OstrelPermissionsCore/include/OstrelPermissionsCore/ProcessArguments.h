#pragma once

#include <string>
#include <vector>

namespace PermissionsPlatform {

// This process's argument list, executable path first. A first argument without a slash was
// found through PATH and says nothing about where the executable lies, so the kernel's path
// of the running executable stands in for it.
std::vector<std::string> processArguments();

}  // namespace PermissionsPlatform
