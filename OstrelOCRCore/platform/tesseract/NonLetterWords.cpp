#include "NonLetterWords.h"

#include <algorithm>
#include <string_view>

namespace ostrel::ocr::tesseract {

namespace {

// What icons, window buttons and radio rings are read as.
constexpr std::string_view iconReadings[] = {
    "o",  "O",  "x",  "X",  "×",  "°",  "©",  "®",  "*",  "|",  "~", "«", "»",
    "•",  "¢",  "□",  "■",  "○",  "●",  "✓",  "✔",  "✕",  "v",  "V", "@", "Oo",
    "oO", "ox", "xo", "OO", "oo", "xX", "Xx", "Vv", "vV", "VV", "vv"};
// A word read with less confidence than this (of 1) is the reader's guess.
constexpr double guessConfidence = 0.3;
// A sign at either end of a line read with less confidence than this is a drawn mark (a radio
// ring, a check box) beside the text; a sign outside ASCII, with less than the second.
constexpr double markConfidence = 0.4;
constexpr double symbolConfidence = 0.9;

// A word without a confidence was read sure.
double confidence(const ReadWord& word) {
  return word.confidence.value_or(1.0);
}

bool readsAsIcon(const ReadWord& word) {
  return std::find(std::begin(iconReadings), std::end(iconReadings), word.text) !=
         std::end(iconReadings);
}

bool onlyBars(const std::string& text) {
  return !text.empty() && text.find_first_not_of("|[]!Il1") == std::string::npos;
}

int medianHeight(const std::vector<ReadWord>& words) {
  std::vector<int> heights;
  for (const ReadWord& word : words) heights.push_back(word.box.height());
  // The lower middle: with two words, the shorter one's height.
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>((heights.size() - 1) / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return *middle;
}

bool hasLetterOrDigit(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (static_cast<unsigned char>(c) >= 0xC3 && static_cast<unsigned char>(c) <= 0xC5);
  });
}

bool outsideAscii(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A check box, a radio ring or an icon beside a label: read as one of the signs above, square,
// and about as tall as the line's letters (a real "x" or "o" is as small as a small letter).
bool isSquareIcon(const ReadWord& word, int usualHeight) {
  const double ratio = static_cast<double>(word.box.width()) / std::max(word.box.height(), 1);
  return readsAsIcon(word) && ratio >= 0.75 && ratio <= 1.35 &&
         word.box.height() >= 0.6 * usualHeight;
}

bool isBorder(const ReadWord& word, int usualHeight) {
  if (isSquareIcon(word, usualHeight)) return true;
  if (word.text == "|" || (onlyBars(word.text) && word.box.height() >= 1.4 * usualHeight)) {
    return true;
  }
  if (hasLetterOrDigit(word.text)) return false;
  // Signs a ring or a box reads as (©, ®, °, «) are no code; brackets and semicolons are, and
  // are read sure.
  return confidence(word) < (outsideAscii(word.text) ? symbolConfidence : markConfidence);
}

bool isNoise(const ReadLine& line) {
  if (line.words.empty()) return true;
  if (line.words.size() > 2) return false;
  const bool icons = std::all_of(line.words.begin(), line.words.end(), readsAsIcon);
  const bool guesses = std::all_of(line.words.begin(), line.words.end(), [](const ReadWord& w) {
    return confidence(w) < guessConfidence && w.text.size() <= 2;
  });
  return icons || guesses;
}

// The line's text is its words with the spaces between them (runs of them in monospaced text).
void dropFirstWord(ReadLine& line) {
  line.text.erase(0, std::min(line.text.size(), line.words.front().text.size()));
  line.text.erase(0, line.text.find_first_not_of(' '));
  line.words.erase(line.words.begin());
}

void dropLastWord(ReadLine& line) {
  line.text.resize(line.text.size() - std::min(line.text.size(), line.words.back().text.size()));
  line.text.erase(line.text.find_last_not_of(' ') + 1);
  line.words.pop_back();
}

}  // namespace

void dropNonLetterWords(std::vector<ReadLine>& lines) {
  for (ReadLine& line : lines) {
    if (line.words.size() < 2) continue;
    const int usual = medianHeight(line.words);
    bool changed = false;
    while (line.words.size() > 1 && isBorder(line.words.front(), usual)) {
      dropFirstWord(line);
      changed = true;
    }
    while (line.words.size() > 1 && isBorder(line.words.back(), usual)) {
      dropLastWord(line);
      changed = true;
    }
    if (changed) {
      line.box = line.words.front().box;
      for (const ReadWord& word : line.words) line.box = unite(line.box, word.box);
    }
  }
  std::erase_if(lines, isNoise);
}

}  // namespace ostrel::ocr::tesseract
