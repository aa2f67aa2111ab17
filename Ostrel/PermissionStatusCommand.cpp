#include <cstdio>
#include <string>

#include "Commands.h"
#include "OstrelPermissionsCore/PermissionsProbe.h"

int runPermissionStatus(bool withScreenProbe) {
  const auto snapshot = withScreenProbe
                            ? PermissionsProbe::snapshotWithScreenCaptureKitProbe().get()
                            : PermissionsProbe::snapshot();
  // The reader takes the first non-empty line, so nothing else may come before it.
  const std::string line = OstrelPermissionsHelperSupport::encode(snapshot) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
