#pragma once

#include <QRectF>
#include <QString>
#include <vector>

#include "PaintRecorder.h"

// One visible line of text in the screenshot: a run of text inside one widget on one visual
// row, with its box in image pixels.
struct TruthLine {
  QString text;
  QRectF box;
};

struct Truth {
  std::vector<TruthLine> lines;  // in reading order
  int droppedWords = 0;          // words of text that the window cut off
};

// Widgets (and their descendants) read as one panel; panels are read in the order of this
// property's value, lines inside a panel top to bottom, then left to right.
inline constexpr const char* readingPanelProperty = "readingPanel";

// Joins the runs one widget painted on one baseline into lines (runs that touch belong to one
// line; a gap wider than about a third of the font size starts a new one), keeps the lines
// shown in full and puts them in reading order.
Truth truthFromRuns(const std::vector<TextRun>& runs);
