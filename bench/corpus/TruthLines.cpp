#include "TruthLines.h"

#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A run whose shown part is smaller than this share of its box is cut off by its window.
constexpr double shownWidthShare = 0.98;
constexpr double shownHeightShare = 0.85;
// Runs on one baseline closer than this share of the font size are one line.
constexpr double joiningGapShare = 0.34;

struct PendingLine {
  QString text;
  QRectF box;
  QRectF visible;
  double baseline;
  double fontPixels;
  const QWidget* widget;
};

int panelOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant panel = w->property(readingPanelProperty);
    if (panel.isValid()) return panel.toInt();
  }
  return 0;
}

QString simplified(const QString& text) {
  QString plain = text;
  plain.replace(QChar(0x00A0), QLatin1Char(' '));
  return plain.simplified();
}

int wordCount(const QString& text) {
  return static_cast<int>(simplified(text).split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

bool shownInFull(const PendingLine& line) {
  if (line.visible.isEmpty()) return false;
  return line.visible.width() >= line.box.width() * shownWidthShare - 0.5 &&
         line.visible.height() >= line.box.height() * shownHeightShare;
}

// Lines of one panel: rows top to bottom (a line joins a row when each one's vertical centre
// lies inside the other), each row left to right.
std::vector<TruthLine> inReadingOrder(std::vector<TruthLine> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const TruthLine& a, const TruthLine& b) {
    return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
  });
  std::vector<std::vector<TruthLine>> rows;
  for (TruthLine& line : lines) {
    if (!rows.empty()) {
      const QRectF& first = rows.back().front().box;
      const double centre = line.box.center().y();
      if (first.top() <= centre && centre <= first.bottom() &&
          line.box.top() <= first.center().y() && first.center().y() <= line.box.bottom()) {
        rows.back().push_back(std::move(line));
        continue;
      }
    }
    rows.push_back({std::move(line)});
  }
  std::vector<TruthLine> ordered;
  for (auto& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](const TruthLine& a, const TruthLine& b) {
      return a.box.left() < b.box.left();
    });
    for (auto& line : row) ordered.push_back(std::move(line));
  }
  return ordered;
}

}  // namespace

Truth truthFromRuns(const std::vector<TextRun>& runs) {
  std::vector<const TextRun*> sorted;
  for (const TextRun& run : runs) sorted.push_back(&run);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TextRun* a, const TextRun* b) {
    if (a->widget.data() != b->widget.data()) return a->widget.data() < b->widget.data();
    if (std::abs(a->baseline - b->baseline) > 0.5) return a->baseline < b->baseline;
    return a->box.left() < b->box.left();
  });

  std::vector<PendingLine> pending;
  for (const TextRun* run : sorted) {
    if (!pending.empty()) {
      PendingLine& last = pending.back();
      const double gap = run->box.left() - last.box.right();
      if (last.widget == run->widget.data() && std::abs(last.baseline - run->baseline) <= 0.5 &&
          gap > -0.5 && gap < joiningGapShare * std::max(last.fontPixels, run->fontPixels)) {
        // A run that starts a little after the last one ended stands after a space the
        // layout did not paint as text.
        const bool spaced = gap > 0.15 * run->fontPixels && !last.text.endsWith(QLatin1Char(' ')) &&
                            !run->text.startsWith(QLatin1Char(' '));
        last.text += (spaced ? QStringLiteral(" ") : QString()) + run->text;
        last.box = last.box.united(run->box);
        last.visible = last.visible.isEmpty() ? run->visible : last.visible.united(run->visible);
        continue;
      }
    }
    pending.push_back(
        {run->text, run->box, run->visible, run->baseline, run->fontPixels, run->widget.data()});
  }

  Truth truth;
  std::map<int, std::vector<TruthLine>> panels;
  for (const PendingLine& line : pending) {
    const QString text = simplified(line.text);
    if (text.isEmpty()) continue;
    if (!shownInFull(line)) {
      truth.droppedWords += wordCount(text);
      continue;
    }
    panels[panelOf(line.widget)].push_back({text, line.visible});
  }
  for (auto& [panel, lines] : panels) {
    for (TruthLine& line : inReadingOrder(std::move(lines))) truth.lines.push_back(std::move(line));
  }
  return truth;
}
