#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "OstrelPermissionsCore/ProbeSnapshot.h"
#include "ostrel/RawValue.h"

// The permissions the onboarding gate walks the user through, in the order it lists them.
enum class GatePermission {
  microphone,
  inputMonitoring,
  accessibility,
  screenRecording,
  calendar,
  camera
};

namespace ostrel {
template <>
std::optional<GatePermission> fromString<GatePermission>(std::string_view raw);
}  // namespace ostrel

namespace GatePermissions {

inline constexpr std::array<GatePermission, 6> allCases{
    GatePermission::microphone,      GatePermission::inputMonitoring, GatePermission::accessibility,
    GatePermission::screenRecording, GatePermission::calendar,        GatePermission::camera};

// `allCases` without the optional ones, in the same order.
std::vector<GatePermission> required();

}  // namespace GatePermissions

// The raw value: the command-line identifier of the permission.
std::string_view toString(GatePermission permission);
std::string_view id(GatePermission permission);
std::string_view title(GatePermission permission);
std::string_view detail(GatePermission permission);
bool isOptional(GatePermission permission);
std::string_view systemImage(GatePermission permission);
std::string_view settingsPane(GatePermission permission);
bool isGranted(GatePermission permission, const OstrelPermissionsHelperSupport::ProbeSnapshot& in);

// A permission travels in JSON as its raw value; a string naming no case fails to decode.
void to_json(nlohmann::json& json, GatePermission permission);
void from_json(const nlohmann::json& json, GatePermission& permission);
