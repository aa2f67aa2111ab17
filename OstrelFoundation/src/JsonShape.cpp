/*
 * Measures the nesting depth and number of values of a JSON text in one pass, without building or
 * validating anything, and compares them with limits.
 */
#include "ostrel/JsonShape.h"

#include <algorithm>

namespace ostrel {

JsonShape jsonShape(std::string_view text) {
  JsonShape shape;
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        ++shape.values;
        shape.depth = std::max(shape.depth, ++depth);
        break;
      case ']':
      case '}':
        // An unmatched closing bracket would otherwise wrap the unsigned depth.
        if (depth > 0) --depth;
        break;
      case ',': ++shape.values; break;
      default: break;
    }
  }
  // Counts the first value: [1,2] gives 1 for the bracket, 1 for the comma and 1 here, so 3.
  ++shape.values;
  return shape;
}

bool jsonWithin(std::string_view text, std::size_t maxDepth, std::size_t maxValues) {
  const JsonShape shape = jsonShape(text);
  return shape.depth <= maxDepth && shape.values <= maxValues;
}

}  // namespace ostrel
