#pragma once

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>

#include "Look.h"

// Building blocks the corpus windows share: a decorated top-level window, labels, buttons in
// the forms desktop applications use, and the reading-panel marks of the truth.

// Reading order of the panels a window is made of (see TruthLines.h).
enum class Panel { titleBar = 0, toolbar = 1, sidebar = 2, main = 3, detail = 4, footer = 8 };
void markPanel(QWidget* widget, Panel panel);
void markPanel(QWidget* widget, int order);

enum class TitleBarKind { centred, leftAligned };

// A top-level window of the given logical size: a title bar (title text and drawn window
// controls) above `content`. The window owns the content.
std::unique_ptr<QWidget> decoratedWindow(const Look& look, const QString& title, QSize size,
                                         QWidget* content,
                                         TitleBarKind kind = TitleBarKind::centred);

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour,
                  QWidget* parent = nullptr);
// One line that ends in "…" where the space given to it ends, as list previews do.
QLabel* elidedLabel(const QString& text, const QFont& font, const QColor& colour,
                    QWidget* parent = nullptr);
QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour,
                     QWidget* parent = nullptr);

enum class ButtonForm {
  standard,  // the style's own button
  filled,    // dark ground, light text in a light window; light ground in a dark one
  accent,    // accent ground, light text
  danger,    // red ground, white text
  outlined,  // window ground with a border
};
QPushButton* makeButton(const QString& text, const Look& look, ButtonForm form,
                        QWidget* parent = nullptr);

// A small rounded pill with a count or a word: ground colour and text colour given.
QLabel* makeBadge(const QString& text, const QFont& font, const QColor& ground,
                  const QColor& colour, QWidget* parent = nullptr);

// A full-width strip with a coloured ground and a message (banners, status bars).
QWidget* makeStrip(const QStringList& texts, const QFont& font, const QColor& ground,
                   const QColor& colour, int height, QWidget* parent = nullptr);

// A widget that fills its ground with one colour.
QWidget* filledArea(const QColor& ground, QWidget* parent = nullptr);

// A horizontal or vertical one-pixel line.
QWidget* separator(const Look& look, Qt::Orientation orientation, QWidget* parent = nullptr);

QVBoxLayout* column(QWidget* owner, int margin, int spacing);
QHBoxLayout* row(QWidget* owner, int margin, int spacing);
