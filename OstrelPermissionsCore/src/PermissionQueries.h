#pragma once

#include <cstddef>
#include <optional>

#include "OstrelPermissionsCore/ProbeSnapshot.h"

namespace PermissionsProbe {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// One question per grant, each answered for the calling process and without prompting.
class PermissionQueries {
 public:
  virtual ~PermissionQueries() = default;

  virtual bool screenCapturePreflight() = 0;
  virtual bool accessibilityTrusted() = 0;
  virtual bool postEventAccess() = 0;
  virtual bool listenEventAccess() = 0;
  virtual bool microphoneAuthorized() = 0;
  virtual bool cameraAuthorized() = 0;
  virtual bool calendarAuthorized() = 0;
  // The capture layer's own view: how many screens it can list, or none when the query fails.
  virtual std::optional<std::size_t> capturableScreenCount() = 0;
};

// The combination rules, over any set of queries.
ProbeSnapshot snapshot(PermissionQueries& queries);
ProbeSnapshot snapshotWithScreenCaptureKitProbe(PermissionQueries& queries);
bool screenCaptureKitAuthorizationAvailable(PermissionQueries& queries);

}  // namespace PermissionsProbe
