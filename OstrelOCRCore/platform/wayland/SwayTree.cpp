#include "SwayTree.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "JsonFields.h"

namespace ostrel::wayland {

namespace {

using nlohmann::json;
using namespace json_fields;

const json& children(const json& node, const char* key) {
  static const json none = json::array();
  auto it = node.find(key);
  return it != node.end() && it->is_array() ? *it : none;
}

bool isView(const json& node) {
  return node.contains("pid") || node.contains("app_id") || node.contains("window_properties");
}

CompositorWindow viewOf(const json& node, const std::optional<std::string>& output) {
  CompositorWindow window;
  window.id = static_cast<std::uint64_t>(number(node, "id"));
  if (auto pid = node.find("pid"); pid != node.end() && pid->is_number_integer()) {
    const auto value = pid->get<std::int64_t>();
    if (value > 0 && value <= INT32_MAX) window.processID = static_cast<std::int32_t>(value);
  }
  window.appID = text(node, "app_id");
  if (!window.appID) {
    if (auto properties = node.find("window_properties");
        properties != node.end() && properties->is_object())
      window.appID = text(*properties, "class");
  }
  // rect is the container without its title bar; window_rect the content inside the border.
  const WindowRect container = rectOf(node, "rect");
  const WindowRect content = rectOf(node, "window_rect");
  window.frame = content.width > 0 && content.height > 0
                     ? WindowRect{container.x + content.x, container.y + content.y, content.width,
                                  content.height}
                     : container;
  window.visible = flag(node, "visible");
  window.focused = flag(node, "focused");
  window.output = output;
  return window;
}

// The children of `node` in its focus order (most recent first); unlisted ones after.
std::vector<const json*> inFocusOrder(const json& node, const char* key) {
  std::vector<const json*> ordered;
  for (const auto& child : children(node, key)) ordered.push_back(&child);
  std::vector<double> focus;
  for (const auto& id : children(node, "focus"))
    if (id.is_number()) focus.push_back(id.get<double>());
  auto rank = [&](const json* child) {
    const auto it = std::find(focus.begin(), focus.end(), number(*child, "id", -1));
    return static_cast<std::size_t>(it - focus.begin());
  };
  std::stable_sort(ordered.begin(), ordered.end(),
                   [&](const json* a, const json* b) { return rank(a) < rank(b); });
  return ordered;
}

void collectTiled(const json& node, const std::optional<std::string>& output,
                  std::vector<CompositorWindow>& windows) {
  if (isView(node) && children(node, "nodes").empty()) {
    windows.push_back(viewOf(node, output));
    return;
  }
  for (const json* child : inFocusOrder(node, "nodes")) collectTiled(*child, output, windows);
}

void collectWorkspace(const json& workspace, const std::optional<std::string>& output,
                      std::vector<CompositorWindow>& windows) {
  const json& floating = children(workspace, "floating_nodes");
  for (auto it = floating.rbegin(); it != floating.rend(); ++it) collectTiled(*it, output, windows);
  collectTiled(workspace, output, windows);
}

void collect(const json& node, const std::optional<std::string>& output,
             std::vector<CompositorWindow>& windows) {
  const auto type = text(node, "type").value_or("");
  if (type == "workspace") {
    collectWorkspace(node, output, windows);
    return;
  }
  const auto here = type == "output" ? text(node, "name") : output;
  for (const auto& child : children(node, "nodes")) collect(child, here, windows);
}

}  // namespace

std::optional<CompositorState> parseSwayState(std::string_view treeJson,
                                              std::string_view outputsJson) {
  try {
    const json tree = json::parse(treeJson, nullptr, false);
    const json outputs = json::parse(outputsJson, nullptr, false);
    if (!tree.is_object() || !outputs.is_array()) return std::nullopt;
    CompositorState state;
    for (const auto& output : outputs) {
      if (!output.is_object() || !flag(output, "active")) continue;
      const double scale = number(output, "scale", 1);
      state.outputs.push_back(
          {text(output, "name").value_or(""), rectOf(output, "rect"), scale > 0 ? scale : 1});
    }
    collect(tree, std::nullopt, state.windows);
    // What is on screen comes before what is not; each group keeps its stacking order.
    std::stable_partition(state.windows.begin(), state.windows.end(),
                          [](const CompositorWindow& window) { return window.visible; });
    return state;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace ostrel::wayland
