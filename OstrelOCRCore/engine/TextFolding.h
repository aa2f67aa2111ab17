#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode helpers of the text collector. Text is UTF-8 in and out; malformed bytes read as
// U+FFFD.
namespace FocusedWindowOCRService {

// The words of `text` (split at Unicode white space, line breaks included) joined by single
// spaces.
std::string collapsedWhiteSpace(std::string_view text);

// `text` folded for comparison: case-insensitive (with the Turkic dotted and dotless i when the
// user's language is Turkish or Azeri) and without diacritics.
std::string foldedForComparison(std::string_view text);

// The first `count` user-perceived characters (extended grapheme clusters) of `text`; a cut
// never splits a cluster.
std::string graphemePrefix(std::string_view text, std::int64_t count);

}  // namespace FocusedWindowOCRService
