/*
 * Keeps one table row per gate permission and derives the rest from it: display texts, the
 * optional flag, the JSON name and the snapshot field that tells whether it is granted. The enum's
 * value is used directly as the row index, so the order of the rows must follow the order of the
 * enumerators. Parsing goes the other way and compares raw names over allCases.
 */
#include "OstrelPermissionsCore/GatePermission.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

using OstrelPermissionsHelperSupport::ProbeSnapshot;

// The views point at string literals, so what the accessors below return stays valid for the whole
// run.
struct Row {
  std::string_view raw;
  std::string_view title;
  std::string_view detail;
  bool isOptional;
  std::string_view systemImage;
  std::string_view settingsPane;
  // A pointer to member instead of a value, so the one constant table can be applied to whichever
  // snapshot is passed in.
  bool ProbeSnapshot::*grantedBy;
};

// Indexed by GatePermission; keyboardPost grants nothing.
constexpr std::array<Row, 6> rows{{
    {"microphone", "Microphone", "Dictation and meeting capture", false, "mic.fill",
     "Privacy_Microphone", &ProbeSnapshot::microphone},
    {"inputMonitoring", "Input Monitoring", "Global hotkeys and gestures", false, "keyboard",
     "Privacy_ListenEvent", &ProbeSnapshot::keyboardListen},
    {"accessibility", "Accessibility", "Paste and text context", false, "figure.wave",
     "Privacy_Accessibility", &ProbeSnapshot::accessibility},
    {"screenRecording", "Screen Recording", "System audio and screen capture", false,
     "rectangle.on.rectangle", "Privacy_ScreenCapture", &ProbeSnapshot::screenRecording},
    {"calendar", "Calendar", "Automatic meeting detection", false, "calendar", "Privacy_Calendars",
     &ProbeSnapshot::calendar},
    {"camera", "Camera", "Tavik video capture (optional)", true, "video.fill", "Privacy_Camera",
     &ProbeSnapshot::camera},
}};

// The permission must be a declared enumerator with a row, since the index is not range-checked.
const Row& rowOf(GatePermission permission) {
  return rows[static_cast<std::size_t>(permission)];
}

}  // namespace

namespace ostrel {
// The match is exact and case-sensitive: the title "Camera" gives nullopt, because the raw name is
// "camera".
template <>
std::optional<GatePermission> fromString<GatePermission>(std::string_view raw) {
  for (GatePermission permission : GatePermissions::allCases) {
    if (rowOf(permission).raw == raw) return permission;
  }
  return std::nullopt;
}
}  // namespace ostrel

namespace GatePermissions {
// Keeps the order of allCases. Only the camera row is marked optional, so that is the one left
// out.
std::vector<GatePermission> required() {
  std::vector<GatePermission> result;
  for (GatePermission permission : allCases) {
    if (!isOptional(permission)) result.push_back(permission);
  }
  return result;
}
}  // namespace GatePermissions

std::string_view toString(GatePermission permission) {
  return rowOf(permission).raw;
}
std::string_view id(GatePermission permission) {
  return rowOf(permission).raw;
}
std::string_view title(GatePermission permission) {
  return rowOf(permission).title;
}
std::string_view detail(GatePermission permission) {
  return rowOf(permission).detail;
}
bool isOptional(GatePermission permission) {
  return rowOf(permission).isOptional;
}
std::string_view systemImage(GatePermission permission) {
  return rowOf(permission).systemImage;
}
std::string_view settingsPane(GatePermission permission) {
  return rowOf(permission).settingsPane;
}

// Raw name and snapshot field differ in one row: inputMonitoring is granted by keyboardListen.
bool isGranted(GatePermission permission, const ProbeSnapshot& in) {
  return in.*rowOf(permission).grantedBy;
}

// Written as its raw name and not as a number, so stored JSON does not depend on the enum's order.
void to_json(nlohmann::json& json, GatePermission permission) {
  json = std::string(toString(permission));
}

void from_json(const nlohmann::json& json, GatePermission& permission) {
  // get_ref throws a type_error when the value is not a string, so only strings reach the lookup.
  const auto decoded = ostrel::fromString<GatePermission>(json.get_ref<const std::string&>());
  if (!decoded) {
    // Uses the library's own exception type, so one handler for nlohmann::json::exception covers
    // an unknown name and a wrong type. The target keeps its old value in both cases.
    throw nlohmann::json::other_error::create(
        501, "no GatePermission named " + json.get<std::string>(), &json);
  }
  permission = *decoded;
}
