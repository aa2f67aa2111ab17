/*
 * Turns a ProbeSnapshot into one line of JSON and reads it back, also from the output of a status
 * command. A single table of names and member pointers drives both directions, so writer and
 * reader share their keys. Decoding is all or nothing.
 */
#include "OstrelPermissionsCore/ProbeSnapshot.h"

#include <array>
#include <nlohmann/json.hpp>

namespace OstrelPermissionsHelperSupport {

namespace {

struct Member {
  const char* name;
  bool ProbeSnapshot::*field;
};

// The order here is the key order of the encoded text. A snapshot field without a row is neither
// written nor read.
constexpr std::array<Member, 7> members{{
    {"screenRecording", &ProbeSnapshot::screenRecording},
    {"accessibility", &ProbeSnapshot::accessibility},
    {"keyboardPost", &ProbeSnapshot::keyboardPost},
    {"keyboardListen", &ProbeSnapshot::keyboardListen},
    {"microphone", &ProbeSnapshot::microphone},
    {"camera", &ProbeSnapshot::camera},
    {"calendar", &ProbeSnapshot::calendar},
}};

}  // namespace

std::string encode(const ProbeSnapshot& snapshot) {
  // The ordered type keeps insertion order, where plain json would sort the keys.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Member& member : members) object[member.name] = snapshot.*member.field;
  return object.dump();
}

std::optional<ProbeSnapshot> decodeProbeSnapshot(std::string_view json) {
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  ProbeSnapshot snapshot;
  for (const Member& member : members) {
    const auto found = parsed.find(member.name);
    // A missing key or a value such as 1 in place of true rejects the whole object; unknown keys
    // are ignored.
    if (found == parsed.end() || !found->is_boolean()) return std::nullopt;
    snapshot.*member.field = found->get<bool>();
  }
  return snapshot;
}

std::optional<ProbeSnapshot> snapshotFromStatusOutput(std::string_view output) {
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    // The first non-empty line decides alone: blank lines before it are skipped, and JSON further
    // down is not tried if it fails to decode.
    if (!piece.empty()) return decodeProbeSnapshot(piece);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return decodeProbeSnapshot({});  // no line at all: the empty output, which never parses
}

}  // namespace OstrelPermissionsHelperSupport
