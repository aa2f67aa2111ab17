// The probe against this machine: once with a private X server, once without a display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "OstrelPermissionsCore/PermissionsProbe.h"
#include "SystemPermissionQueries.h"
#include "XvfbServer.h"

namespace {

TEST(SystemPermissionsProbe, WithAnXServer) {
  ostrel::testing::XvfbServer server;
  ASSERT_TRUE(server.running());
  // The probe takes no display as an argument, so the server's display has to be exported before
  // the first snapshot.
  server.exportDisplay();

  const PermissionsProbe::ProbeSnapshot snapshot = PermissionsProbe::snapshot();
  EXPECT_TRUE(snapshot.screenRecording);
  EXPECT_TRUE(snapshot.accessibility) << "Xvfb offers XTEST";
  EXPECT_TRUE(snapshot.keyboardPost) << "follows accessibility";
  EXPECT_TRUE(snapshot.keyboardListen) << "Xvfb offers XInputExtension 2";
  EXPECT_TRUE(snapshot.calendar);

  // The deep variant returns its result asynchronously; get() waits for it.
  EXPECT_EQ(PermissionsProbe::snapshotWithScreenCaptureKitProbe().get(), snapshot);
  const auto queries = PermissionsProbe::makeSystemPermissionQueries();
  EXPECT_TRUE(PermissionsProbe::screenCaptureKitAuthorizationAvailable(*queries));
}

TEST(SystemPermissionsProbe, WithoutADisplay) {
  // The cast gives the list one element type; a bare nullptr beside string literals would not
  // compile.
  for (const char* display : {static_cast<const char*>(nullptr), "", ":4711"}) {
    SCOPED_TRACE(display ? display : "(unset)");
    // setenv needs a real string, so the null case removes the variable instead.
    if (display) {
      ::setenv("DISPLAY", display, 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    const PermissionsProbe::ProbeSnapshot snapshot = PermissionsProbe::snapshot();
    EXPECT_FALSE(snapshot.screenRecording);
    EXPECT_FALSE(snapshot.accessibility);
    // The calendar answer does not depend on a display.
    EXPECT_TRUE(snapshot.calendar);

    // The deep query must not turn the missing screen into a yes.
    const PermissionsProbe::ProbeSnapshot deep =
        PermissionsProbe::snapshotWithScreenCaptureKitProbe().get();
    EXPECT_FALSE(deep.screenRecording);
    EXPECT_FALSE(deep.accessibility);
  }
}

}  // namespace
