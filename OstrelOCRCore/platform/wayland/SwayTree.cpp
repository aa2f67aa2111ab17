#include "SwayTree.h"

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "JsonFields.h"
#include "ostrel/JsonShape.h"

namespace ostrel::ocr::wayland {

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

// The children of `node` in its focus order (most recent first); unlisted ones after, each
// group in its listed order. n log n however many children a node has.
std::vector<const json*> inFocusOrder(const json& node, const char* key) {
  std::unordered_map<double, std::size_t> rankOf;
  std::size_t position = 0;
  for (const auto& id : children(node, "focus")) {
    if (id.is_number()) rankOf.emplace(id.get<double>(), position++);
  }
  std::vector<std::pair<std::size_t, const json*>> ranked;
  for (const auto& child : children(node, key)) {
    const auto it = rankOf.find(number(child, "id", -1));
    ranked.emplace_back(it == rankOf.end() ? position : it->second, &child);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const json*> ordered;
  ordered.reserve(ranked.size());
  for (const auto& [rank, child] : ranked) ordered.push_back(child);
  return ordered;
}

// One step of the walk: a node reached from above (`tiled`: inside a workspace, where views
// are collected), and the output it lies on.
struct Step {
  const json* node;
  const std::optional<std::string>* output;
  bool tiled;
};

// Walks the tree with a stack of its own, so that no nesting, however deep, can exhaust the
// thread's stack. Views come in the order described for parseSwayState. Nothing when the tree
// holds more containers than any desktop has.
std::optional<std::vector<CompositorWindow>> collectViews(const json& root) {
  std::vector<CompositorWindow> windows;
  std::deque<std::optional<std::string>> outputs{std::nullopt};  // stable addresses
  std::vector<Step> stack{{&root, &outputs.front(), false}};
  std::size_t visited = 0;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (++visited > maxSwayContainers) return std::nullopt;
    const json& node = *step.node;
    // Children are pushed last first, so that they are taken in their order.
    auto pushAll = [&](const std::vector<const json*>& nodes,
                       const std::optional<std::string>* output, bool tiled) {
      for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        stack.push_back({*it, output, tiled});
    };
    if (step.tiled) {
      if (isView(node) && children(node, "nodes").empty()) {
        windows.push_back(viewOf(node, *step.output));
      } else {
        pushAll(inFocusOrder(node, "nodes"), step.output, true);
      }
      continue;
    }
    const auto type = text(node, "type").value_or("");
    if (type == "workspace") {
      // The floating views (last drawn first), then the tiled ones.
      std::vector<const json*> order;
      const json& floating = children(node, "floating_nodes");
      for (auto it = floating.rbegin(); it != floating.rend(); ++it) order.push_back(&*it);
      order.push_back(&node);
      pushAll(order, step.output, true);
      continue;
    }
    const std::optional<std::string>* here = step.output;
    if (type == "output") here = &outputs.emplace_back(text(node, "name"));
    std::vector<const json*> nodes;
    for (const auto& child : children(node, "nodes")) nodes.push_back(&child);
    pushAll(nodes, here, false);
  }
  return windows;
}

}  // namespace

std::optional<CompositorState> parseSwayState(std::string_view treeJson,
                                              std::string_view outputsJson) {
  // Sized before parsing: what no desktop has is refused without building it.
  if (!ostrel::jsonWithin(treeJson, maxSwayJsonDepth, maxSwayJsonValues) ||
      !ostrel::jsonWithin(outputsJson, maxSwayJsonDepth, maxSwayJsonValues))
    return std::nullopt;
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
    auto windows = collectViews(tree);
    if (!windows) return std::nullopt;
    state.windows = std::move(*windows);
    // What is on screen comes before what is not; each group keeps its stacking order.
    std::stable_partition(state.windows.begin(), state.windows.end(),
                          [](const CompositorWindow& window) { return window.visible; });
    return state;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace ostrel::ocr::wayland
