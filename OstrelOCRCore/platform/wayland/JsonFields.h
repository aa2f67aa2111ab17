#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "WaylandSeamTypes.h"

// Reading the compositors' JSON answers field by field: a missing or mistyped field is the
// fallback, never an exception.
namespace ostrel::ocr::wayland::json_fields {

// A non-empty string.
inline std::optional<std::string> text(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return std::nullopt;
  return it->get<std::string>();
}

inline bool flag(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_boolean() && it->get<bool>();
}

inline double number(const nlohmann::json& node, const char* key, double fallback = 0) {
  auto it = node.find(key);
  return it != node.end() && it->is_number() ? it->get<double>() : fallback;
}

// An object with x, y, width and height.
inline WindowRect rectOf(const nlohmann::json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_object()) return {};
  return {number(*it, "x"), number(*it, "y"), number(*it, "width"), number(*it, "height")};
}

}  // namespace ostrel::ocr::wayland::json_fields
