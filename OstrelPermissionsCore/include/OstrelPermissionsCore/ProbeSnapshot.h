#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace OstrelPermissionsHelperSupport {

// The seven grants a status command reports, in their wire order.
struct ProbeSnapshot {
  bool screenRecording = false;
  bool accessibility = false;
  bool keyboardPost = false;
  bool keyboardListen = false;
  bool microphone = false;
  bool camera = false;
  bool calendar = false;

  friend bool operator==(const ProbeSnapshot&, const ProbeSnapshot&) = default;
};

// One JSON object with exactly the seven members, in field order, without a line end.
std::string encode(const ProbeSnapshot& snapshot);

// Strict reading: all seven members present and boolean; other members are ignored.
std::optional<ProbeSnapshot> decodeProbeSnapshot(std::string_view json);

// Reads a status command's standard output: the first non-empty piece between line feeds
// is the snapshot; anything after it is ignored.
std::optional<ProbeSnapshot> snapshotFromStatusOutput(std::string_view output);

}  // namespace OstrelPermissionsHelperSupport
