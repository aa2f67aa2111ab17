#include <unistd.h>

#include <string>

#include "Commands.h"
#include "MainAppLog.h"

int runMainJob(bool fromPermissionsHelper) {
  const std::string pid = std::to_string(::getpid());
  if (fromPermissionsHelper) {
    mainAppLog().emit(ostrel::LogLevel::info, "app",
                      "main app started by the permissions helper pid=" + pid);
  } else {
    mainAppLog().emit(ostrel::LogLevel::info, "app", "main app started pid=" + pid);
  }
  mainAppLog().drain();
  return 0;
}
