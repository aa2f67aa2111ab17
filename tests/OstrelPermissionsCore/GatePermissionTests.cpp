/*
 * Pins down the permission list shown to users: its raw names, order, display texts, settings
 * panes and JSON form, and how a probe snapshot maps to granted permissions. Most checks are
 * tables whose rows are compared with the free functions on GatePermission. The raw name is the
 * common thread, since string parsing, ids and JSON must all agree on it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "OstrelPermissionsCore/GatePermission.h"

namespace {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// Each permission must survive the trip to its raw name and back, and its id must be that same
// name.
TEST(GatePermission, RawValuesAreExactAndCaseSensitive) {
  for (GatePermission permission : GatePermissions::allCases) {
    EXPECT_EQ(ostrel::fromString<GatePermission>(toString(permission)), permission);
    EXPECT_EQ(id(permission), toString(permission));
  }
  EXPECT_EQ(toString(GatePermission::inputMonitoring), "inputMonitoring");
  EXPECT_EQ(toString(GatePermission::screenRecording), "screenRecording");
  // Near misses: a display title, another spelling, a snapshot flag that is no permission, and a
  // trailing space. Parsing must neither trim nor fold case.
  for (const char* unknown : {"Microphone", "input_monitoring", "", "keyboardPost", "camera "}) {
    EXPECT_EQ(ostrel::fromString<GatePermission>(unknown), std::nullopt) << unknown;
  }
}

TEST(GatePermission, OrderRequiredAndOptional) {
  // Camera closes the list and is the one optional entry, so required() must return the other five
  // in their listed order.
  EXPECT_EQ(GatePermissions::allCases.back(), GatePermission::camera);
  const std::vector<GatePermission> expectedRequired{
      GatePermission::microphone, GatePermission::inputMonitoring, GatePermission::accessibility,
      GatePermission::screenRecording, GatePermission::calendar};
  EXPECT_EQ(GatePermissions::required(), expectedRequired);
  for (GatePermission permission : GatePermissions::allCases) {
    EXPECT_EQ(isOptional(permission), permission == GatePermission::camera);
  }
}

TEST(GatePermission, PresentationTable) {
  struct Row {
    GatePermission permission;
    const char* title;
    const char* detail;
    const char* systemImage;
    const char* settingsPane;
  };
  const Row rows[] = {
      {GatePermission::microphone, "Microphone", "Dictation and meeting capture", "mic.fill",
       "Privacy_Microphone"},
      {GatePermission::inputMonitoring, "Input Monitoring", "Global hotkeys and gestures",
       "keyboard", "Privacy_ListenEvent"},
      {GatePermission::accessibility, "Accessibility", "Paste and text context", "figure.wave",
       "Privacy_Accessibility"},
      {GatePermission::screenRecording, "Screen Recording", "System audio and screen capture",
       "rectangle.on.rectangle", "Privacy_ScreenCapture"},
      {GatePermission::calendar, "Calendar", "Automatic meeting detection", "calendar",
       "Privacy_Calendars"},
      {GatePermission::camera, "Camera", "Tavik video capture (optional)", "video.fill",
       "Privacy_Camera"},
  };
  for (const Row& row : rows) {
    // Names the permission in a failure message, as the four checks below look alike for every
    // row.
    SCOPED_TRACE(std::string(toString(row.permission)));
    EXPECT_EQ(title(row.permission), row.title);
    EXPECT_EQ(detail(row.permission), row.detail);
    EXPECT_EQ(systemImage(row.permission), row.systemImage);
    EXPECT_EQ(settingsPane(row.permission), row.settingsPane);
  }
}

// Each snapshot flag on its own, and which permissions it grants.
TEST(GatePermission, EachSnapshotFlagGrantsItsPermissionOnly) {
  struct Row {
    // A pointer to member lets one loop set a different flag for each row.
    bool ProbeSnapshot::*flag;
    std::optional<GatePermission> grants;
  };
  const Row rows[] = {
      {&ProbeSnapshot::screenRecording, GatePermission::screenRecording},
      {&ProbeSnapshot::accessibility, GatePermission::accessibility},
      {&ProbeSnapshot::keyboardPost, std::nullopt},
      {&ProbeSnapshot::keyboardListen, GatePermission::inputMonitoring},
      {&ProbeSnapshot::microphone, GatePermission::microphone},
      {&ProbeSnapshot::camera, GatePermission::camera},
      {&ProbeSnapshot::calendar, GatePermission::calendar},
  };
  for (const Row& row : rows) {
    // A fresh snapshot per row keeps flags from adding up; the checks rely on all flags starting
    // out false.
    ProbeSnapshot snapshot;
    snapshot.*row.flag = true;
    for (GatePermission permission : GatePermissions::allCases) {
      // An empty optional equals no permission, so the keyboardPost row expects false for the
      // whole list. The keyboardListen row expects true for inputMonitoring and false for the
      // others.
      EXPECT_EQ(isGranted(permission, snapshot), row.grants == permission)
          << toString(permission) << " with " << OstrelPermissionsHelperSupport::encode(snapshot);
    }
  }
}

TEST(GatePermission, JsonIsTheRawValueString) {
  EXPECT_EQ(nlohmann::json(GatePermission::inputMonitoring).dump(), "\"inputMonitoring\"");
  EXPECT_EQ(nlohmann::json::parse("\"camera\"").get<GatePermission>(), GatePermission::camera);
  // Wrong case, a flag name, a number and null must all throw an exception of the JSON library's
  // own family, not fall back to some default permission.
  for (const char* bad : {"\"Camera\"", "\"keyboardPost\"", "3", "null"}) {
    EXPECT_THROW(nlohmann::json::parse(bad).get<GatePermission>(), nlohmann::json::exception)
        << bad;
  }
}

}  // namespace
