#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel {

// How deep a JSON text nests and roughly how many values it holds, found in one pass without
// parsing it, so that a reply from another process can be refused before a parser builds
// (or recurses through) what it describes. Strings are skipped with their escapes; nothing
// else of the text is checked.
struct JsonShape {
  std::size_t depth = 0;   // deepest nesting of arrays and objects
  std::size_t values = 0;  // an upper bound: containers, plus separators, plus one
};
JsonShape jsonShape(std::string_view text);

// Whether `text` nests no deeper than `maxDepth` and holds at most `maxValues` values.
bool jsonWithin(std::string_view text, std::size_t maxDepth, std::size_t maxValues);

}  // namespace ostrel
