#include <future>

#include "OstrelPermissionsCore/PermissionsProbe.h"
#include "SystemPermissionQueries.h"

namespace PermissionsProbe {

ProbeSnapshot snapshot() {
  return snapshot(*makeSystemPermissionQueries());
}

std::future<ProbeSnapshot> snapshotWithScreenCaptureKitProbe() {
  const auto probe = [] {
    try {
      return snapshotWithScreenCaptureKitProbe(*makeSystemPermissionQueries());
    } catch (...) {
      return ProbeSnapshot{};  // nothing could be asked: nothing is granted
    }
  };
  try {
    // The future owns the probe's thread: its last holder waits for the thread to end.
    return std::async(std::launch::async, probe);
  } catch (...) {
    // No thread to be had: answer on this one rather than fail.
    std::promise<ProbeSnapshot> inline_;
    inline_.set_value(probe());
    return inline_.get_future();
  }
}

}  // namespace PermissionsProbe
