/*
 * Records in the application log whether the permissions helper started this process, then drains
 * the logger before returning 0 as exit status.
 */
#include <unistd.h>

#include <string>

#include "Commands.h"
#include "MainAppLog.h"

int runMainJob(bool fromPermissionsHelper) {
  const std::string pid = std::to_string(::getpid());
  if (fromPermissionsHelper) {
    MainAppLog::info(MainAppLog::Category::app,
                     "main app started by the permissions helper pid=" + pid);
  } else {
    MainAppLog::info(MainAppLog::Category::app, "main app started pid=" + pid);
  }
  MainAppLog::logger().drain();
  return 0;
}
