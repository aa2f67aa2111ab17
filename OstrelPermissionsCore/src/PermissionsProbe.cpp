/*
 * Combines the answers of any PermissionQueries object into one ProbeSnapshot, without knowing the
 * platform behind it. The ScreenCaptureKit variant starts from the plain snapshot and counts
 * screens only when the preflight said no, so it can raise screenRecording to true but never lower
 * it.
 */
#include "OstrelPermissionsCore/PermissionsProbe.h"

#include "PermissionQueries.h"

namespace PermissionsProbe {

ProbeSnapshot snapshot(PermissionQueries& queries) {
  // Each query once, in this order; accessibility and keyboardPost share the trust answer.
  ProbeSnapshot result;
  result.screenRecording = queries.screenCapturePreflight();
  const bool trusted = queries.accessibilityTrusted();
  const bool mayPost = queries.postEventAccess();
  result.accessibility = trusted;
  // Both answers were fetched above, so the short circuit here skips no query.
  result.keyboardPost = trusted || mayPost;
  result.keyboardListen = queries.listenEventAccess();
  result.microphone = queries.microphoneAuthorized();
  result.camera = queries.cameraAuthorized();
  result.calendar = queries.calendarAuthorized();
  return result;
}

bool screenCaptureKitAuthorizationAvailable(PermissionQueries& queries) {
  const std::optional<std::size_t> screens = queries.capturableScreenCount();
  // A listing that succeeds with zero screens counts the same as one that failed.
  return screens.has_value() && *screens > 0;
}

ProbeSnapshot snapshotWithScreenCaptureKitProbe(PermissionQueries& queries) {
  ProbeSnapshot result = snapshot(queries);
  if (result.screenRecording) return result;
  result.screenRecording = screenCaptureKitAuthorizationAvailable(queries);
  return result;
}

}  // namespace PermissionsProbe
