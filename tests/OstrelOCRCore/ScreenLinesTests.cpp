#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NonLetterShapes.h"
#include "NonLetterWords.h"
#include "ScreenLines.h"

namespace ostrel::ocr::tesseract {
namespace {

// Marks as a line of type would leave them: each character's ink at its place on a baseline,
// in cells of `advance` pixels (monospaced) or of its own width (proportional).
struct Type {
  int xHeight = 10;
  int capHeight = 14;
  int descent = 4;
  int advance = 0;  // 0: proportional
};

int widthOf(char c, const Type& type) {
  if (type.advance > 0) return type.advance;
  if (c == ' ') return type.xHeight / 2;
  if (std::string_view("iljtfI.,:;'|!").find(c) != std::string_view::npos) {
    return type.xHeight / 2;
  }
  if (std::string_view("mwMW").find(c) != std::string_view::npos) return type.xHeight * 3 / 2;
  return type.xHeight;
}

void addMark(std::vector<InkMark>& marks, int left, int top, int right, int bottom) {
  marks.push_back({{left, top, right, bottom}, std::max(1, (right - left) * (bottom - top) / 2)});
}

// Appends the marks of `text`, its first character at `left`; returns where the text ends.
int type(std::vector<InkMark>& marks, const std::string& text, int left, int baseline,
         const Type& t) {
  int x = left;
  for (const char c : text) {
    const int cell = widthOf(c, t);
    const int l = x + cell / 10, r = x + cell - cell / 10;
    const int mid = (l + r) / 2;
    const int xTop = baseline - t.xHeight, capTop = baseline - t.capHeight;
    const int bar = std::max(1, t.xHeight / 8);
    if (std::string_view("acemnorsuvwxz").find(c) != std::string_view::npos) {
      addMark(marks, l, xTop, r, baseline);
    } else if (std::string_view("gpqy").find(c) != std::string_view::npos) {
      addMark(marks, l, xTop, r, baseline + t.descent);
    } else if (c == 'i' || c == 'j') {
      addMark(marks, mid - 1, xTop, mid + 1, c == 'j' ? baseline + t.descent : baseline);
      addMark(marks, mid - 1, capTop, mid + 1, capTop + 2);
    } else if (c == 'l' || c == 'I' || c == '|' || c == '!') {
      addMark(marks, mid - 1, capTop, mid + 1, baseline);
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      addMark(marks, l, capTop, r, baseline);
    } else if (std::string_view("()[]{}").find(c) != std::string_view::npos) {
      addMark(marks, mid - 2, capTop - 1, mid + 2, baseline + t.descent);
    } else if (c == '=') {
      addMark(marks, l, xTop + t.xHeight / 4, r, xTop + t.xHeight / 4 + bar);
      addMark(marks, l, xTop + t.xHeight * 5 / 8, r, xTop + t.xHeight * 5 / 8 + bar);
    } else if (c == '-') {
      addMark(marks, l, xTop + t.xHeight / 2, r, xTop + t.xHeight / 2 + bar);
    } else if (c == '>') {
      addMark(marks, l, xTop + 1, r, baseline - 1);
    } else if (c == '_') {
      addMark(marks, x, baseline + 1, x + cell, baseline + 1 + bar);
    } else if (c == '.' || c == ',') {
      addMark(marks, mid - 1, baseline - 2, mid + 1, c == ',' ? baseline + 2 : baseline);
    } else if (c == ':' || c == ';') {
      addMark(marks, mid - 1, xTop, mid + 1, xTop + 2);
      addMark(marks, mid - 1, baseline - 2, mid + 1, baseline);
    } else if (c == '"' || c == '\'') {
      addMark(marks, l, capTop, mid, capTop + 4);
      if (c == '"') addMark(marks, mid + 1, capTop, r, capTop + 4);
    }
    x += cell;
  }
  return x;
}

const RowDivider nothingDivides = [](const PixelBox&) { return false; };

TEST(ScreenLinesTests, rowsStayWholeAndSplitOnlyAColumnApart) {
  const Type mono{.advance = 9};
  const Type prose;
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, int>> parts;  // text and where it starts, one baseline
    Type type;
    std::vector<std::vector<std::size_t>> lines;  // the parts each line found is made of
  };
  const std::vector<Case> cases = {
      // Short glyphs (`=`, `-`, `_`, `.`, `:`) and the spaces around them keep a code line
      // whole.
      {"code line", {{"auto shared_count = effort(149, \"native\");", 20}}, mono, {{0}}},
      {"ls row", {{"drwxr-xr-x  5 user user  4096 Mar 18 09:41 .", 20}}, mono, {{0}}},
      {"aligned assignment", {{"timeout_ms         = 250;", 20}}, mono, {{0}}},
      {"gutter and code", {{"12", 20}, {"if (x == nullptr) {", 74}}, mono, {{0, 1}}},
      // Two columns of prose a column gap (over five letter heights) apart stay apart.
      {"two columns",
       {{"every sketch updates our", 20}, {"channel follows each", 300}},
       prose,
       {{0}, {1}}},
      // A word space stays inside the line.
      {"words", {{"Give Ostrel the access it needs.", 20}}, prose, {{0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<InkMark> marks;
    std::vector<PixelBox> partBoxes;
    for (const auto& [text, left] : c.parts) {
      const std::size_t first = marks.size();
      type(marks, text, left, 100, c.type);
      PixelBox box = marks[first].box;
      for (std::size_t m = first; m < marks.size(); ++m) box = unite(box, marks[m].box);
      partBoxes.push_back(box);
    }
    const ScreenLayout layout = findScreenLines(marks, 12, nothingDivides);
    ASSERT_EQ(layout.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      PixelBox expected = partBoxes[c.lines[i].front()];
      for (const std::size_t part : c.lines[i]) expected = unite(expected, partBoxes[part]);
      EXPECT_EQ(layout.lines[i].box, expected);
    }
    // Every mark of the text belongs to a line.
    std::size_t placed = 0;
    for (const ScreenLine& line : layout.lines) placed += line.marks.size();
    EXPECT_EQ(placed, marks.size());
  }
}

TEST(ScreenLinesTests, aHeadingBesideSmallTextIsALineOfItsOwn) {
  std::vector<InkMark> marks;
  const Type heading{.xHeight = 28, .capHeight = 40, .descent = 10};
  const Type small{.xHeight = 8, .capHeight = 11, .descent = 3};
  const int end = type(marks, "Server", 20, 100, heading);
  type(marks, "the recent project gathers", end + 14, 100, small);
  const ScreenLayout layout = findScreenLines(marks, 12, nothingDivides);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[0].box.left, 20 + 2);
  EXPECT_LT(layout.lines[0].box.right, end + 14);
  EXPECT_GT(layout.lines[1].box.left, end);
  EXPECT_LT(layout.lines[1].letterHeight, layout.lines[0].letterHeight / 2);
}

TEST(ScreenLinesTests, aRulingOrAPanelChangeDividesARowANarrowerGapDoesNot) {
  std::vector<InkMark> marks;
  const Type prose;
  const int end = type(marks, "Reply address", 20, 100, prose);
  type(marks, "soren@mossgrid.example", end + 24, 100, prose);  // two letter heights apart
  EXPECT_EQ(findScreenLines(marks, 12, nothingDivides).lines.size(), 1u);
  // The divider is asked about the gap between the two parts, as tall as the row.
  std::vector<PixelBox> asked;
  const RowDivider border = [&](const PixelBox& gap) {
    asked.push_back(gap);
    return gap.left < end + 12 && gap.right > end + 12;
  };
  EXPECT_EQ(findScreenLines(marks, 12, border).lines.size(), 2u);
  ASSERT_FALSE(asked.empty());
  EXPECT_LE(asked.front().top, 100 - 10);
  EXPECT_GE(asked.front().bottom, 100 - 2);
}

TEST(ScreenLinesTests, marksThatAreNotLettersAreNoLines) {
  const Type prose;
  struct Case {
    std::string name;
    std::vector<InkMark> marks;
    std::size_t lines;
  };
  std::vector<Case> cases;
  {
    Case dots{"dots and dashes alone", {}, 0};
    type(dots.marks, ". . -", 20, 100, prose);
    cases.push_back(dots);
  }
  {
    // Window buttons: three small marks far apart.
    Case buttons{"window buttons", {}, 0};
    addMark(buttons.marks, 600, 90, 608, 91);
    addMark(buttons.marks, 626, 86, 634, 94);
    addMark(buttons.marks, 652, 86, 660, 94);
    cases.push_back(buttons);
  }
  {
    // A radio ring (an outline holding a dot) beside its label: the label is the line.
    Case radio{"radio ring", {}, 1};
    addMark(radio.marks, 20, 84, 38, 102);
    addMark(radio.marks, 26, 90, 32, 96);
    type(radio.marks, "Strict mode", 44, 100, prose);
    cases.push_back(radio);
  }
  {
    // A lone ring larger than the letters (an icon) is no line; a lone letter, a digit and an
    // upright letter of the text's size are lines.
    Case ring{"lone icon", {}, 0};
    addMark(ring.marks, 20, 80, 42, 102);
    cases.push_back(ring);
    for (const char* one : {"a", "5", "I"}) {
      Case letter{std::string("lone ") + one, {}, 1};
      type(letter.marks, one, 20, 100, prose);
      cases.push_back(letter);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenLayout layout = findScreenLines(c.marks, 12, nothingDivides);
    ASSERT_EQ(layout.lines.size(), c.lines);
    if (c.name == "radio ring") {
      EXPECT_EQ(layout.lines.front().box.left, 44 + 1);
      EXPECT_EQ(layout.removed.size(), 2u);
    }
  }
}

struct Word {
  std::string text;
  float confidence;
  int width = 0;  // 0: 10 px a character
};

ReadLine readLine(const std::vector<Word>& words, int height = 14) {
  ReadLine line;
  int x = 0;
  for (const auto& [text, confidence, given] : words) {
    const int h = text == "[|]" ? 2 * height : height;
    const int width = given > 0 ? given : 10 * static_cast<int>(text.size());
    line.words.push_back({{x, 0, x + width, h}, text, confidence / 100.0});
    if (!line.text.empty()) line.text += ' ';
    line.text += text;
    x += width + 6;
  }
  line.box = line.words.front().box;
  for (const ReadWord& word : line.words) line.box = unite(line.box, word.box);
  return line;
}

TEST(ScreenLinesTests, wordsThatMarksReadAsAreDroppedRealOneLetterWordsStay) {
  struct Case {
    std::vector<Word> words;
    std::string kept;  // empty: the line is dropped
  };
  const std::vector<Case> cases = {
      {{{"o", 85}, {"x", 94}}, ""},           // window buttons
      {{{"Oo", 30}, {"x", 95}}, ""},          //
      {{{"©", 75}}, ""},                      // a ring
      {{{"~-", 12}}, ""},                     // a guess
      {{{"a", 96}}, "a"},                     // real one-letter words
      {{{"I", 90}}, "I"},                     //
      {{{"5", 97}}, "5"},                     //
      {{{"Apply", 96}, {"|", 80}}, "Apply"},  // a field's border
      {{{"|", 70}, {"Reply", 96}, {"address", 96}}, "Reply address"},
      {{{"(©)", 38}, {"Strict", 97}}, "Strict"},             // a radio ring read unsure
      {{{"ps", 95}, {"|", 90}, {"grep", 95}}, "ps | grep"},  // a bar inside a line is text
      {{{"Total", 95}, {"[|]", 60}}, "Total"},  // a frame's side, taller than the words
      {{{"x", 90}, {"=", 90}, {"5", 95}}, "x = 5"},
      // A check box and a radio ring beside their labels: square, as tall as the letters.
      {{{"Vv", 35, 14}, {"This", 80}, {"local", 97}}, "This local"},
      {{{"©", 92, 14}, {"Active", 96}}, "Active"},
      // A small "x" or "o" beginning a line is a letter.
      {{{"x", 90, 8}, {"=", 90}, {"5", 95}}, "x = 5"},
  };
  for (const Case& c : cases) {
    std::vector<ReadLine> lines{readLine(c.words)};
    SCOPED_TRACE(lines.front().text);
    dropNonLetterWords(lines);
    if (c.kept.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines.front().text, c.kept);
    }
  }
}

}  // namespace
}  // namespace ostrel::ocr::tesseract
