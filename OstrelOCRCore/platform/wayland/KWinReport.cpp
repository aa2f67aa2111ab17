/*
 * Holds both ends of the KWin report: the JavaScript that produces it and the parser that reads it
 * back. The field names in the script and those looked up in parseKWinReport must match, since a
 * missing field silently becomes its fallback. The parser checks size and shape first, then builds
 * the windows in reverse order and finally moves focused and visible ones forward.
 */
#include "KWinReport.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>

#include "JsonFields.h"
#include "ostrel/JsonShape.h"

namespace ostrel::ocr::wayland {

namespace {

using nlohmann::json;
using namespace json_fields;

// Dock, menu, notification and the like sit above normal windows, as on X11.
constexpr std::int64_t companionLayer = 20;
constexpr std::int64_t aboveLayer = 3;
constexpr std::int64_t belowLayer = -1;

}  // namespace

// The service name is spliced into a JavaScript string literal as it stands, so it must hold no
// quote or backslash; a unique bus name such as :1.42 fits.
std::string kwinReportScript(std::string_view service) {
  // JSON.stringify keeps every value's type; plain D-Bus arguments from a script would not.
  return std::string(R"JS((function () {
  var active = workspace.activeClient;
  var clients = workspace.clientList();
  var windows = [];
  for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    windows.push({
      id: String(c.internalId), pid: c.pid, caption: c.caption,
      resourceClass: c.resourceClass, geometry: c.clientGeometry || c.frameGeometry,
      active: c === active, minimized: c.minimized,
      onCurrentDesktop: c.onAllDesktops || c.desktop === workspace.currentDesktop,
      normal: c.normalWindow, dialog: c.dialog, keepAbove: c.keepAbove, keepBelow: c.keepBelow
    });
  }
  callDBus(")JS") +
         std::string(service) + "\", \"" + kwinReportPath + "\", \"" + kwinReportInterface +
         "\", \"" + kwinReportMember + R"JS(",
           JSON.stringify({layout: workspace.virtualScreenGeometry, windows: windows}));
})();
)JS";
}

std::optional<CompositorState> parseKWinReport(std::string_view text_,
                                               std::vector<CompositorOutput> outputs) {
  // Sized before parsing: what no desktop has is refused without building it.
  if (text_.size() > maxKWinReportBytes ||
      !ostrel::jsonWithin(text_, maxKWinJsonDepth, maxKWinJsonValues))
    return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which is_object() below
  // rejects.
  const json report = json::parse(text_, nullptr, false);
  if (!report.is_object() || !report.contains("windows") || !report["windows"].is_array() ||
      report["windows"].size() > maxKWinWindows)
    return std::nullopt;
  CompositorState state;
  state.outputs = std::move(outputs);
  // An empty or missing layout is left unset, so layoutBounds falls back to the outputs.
  if (const WindowRect layout = rectOf(report, "layout"); layout.width > 0 && layout.height > 0)
    state.layout = layout;
  const json& windows = report["windows"];
  // Newest first, then the active window in front of all.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const json& entry = *it;
    if (!entry.is_object()) continue;
    CompositorWindow window;
    const std::string id = text(entry, "id").value_or("");
    // std::hash is only sure to repeat within one run of the program, so the id must not be stored
    // or passed to another process.
    window.id = std::hash<std::string>{}(id);
    if (auto pid = entry.find("pid"); pid != entry.end() && pid->is_number_integer()) {
      const auto value = pid->get<std::int64_t>();
      // The range check also catches unsigned values too large for int64: 18446744073709551615 is
      // read as -1 and leaves processID unset.
      if (value > 0 && value <= INT32_MAX) window.processID = static_cast<std::int32_t>(value);
    }
    window.appID = text(entry, "resourceClass");
    if (!window.appID) window.appID = text(entry, "caption");
    window.frame = rectOf(entry, "geometry");
    window.visible = flag(entry, "onCurrentDesktop") && !flag(entry, "minimized");
    window.focused = flag(entry, "active");
    const bool normal = flag(entry, "normal") || flag(entry, "dialog");
    // The first match wins: a dock with keepAbove set gets 20, not 3, and a normal window with
    // neither flag gets 0.
    window.layer = !normal                    ? companionLayer
                   : flag(entry, "keepAbove") ? aboveLayer
                   : flag(entry, "keepBelow") ? belowLayer
                                              : 0;
    state.windows.push_back(std::move(window));
  }
  // The later partition dominates, and both keep the order within each group. Hidden A, visible B
  // and focused, visible C become C, A, B and then C, B, A; a focused but hidden window therefore
  // ends up behind the visible ones.
  std::stable_partition(state.windows.begin(), state.windows.end(),
                        [](const CompositorWindow& window) { return window.focused; });
  std::stable_partition(state.windows.begin(), state.windows.end(),
                        [](const CompositorWindow& window) { return window.visible; });
  return state;
}

}  // namespace ostrel::ocr::wayland
