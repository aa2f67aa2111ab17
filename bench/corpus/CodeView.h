#pragma once

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>

#include "Look.h"

// A read-only monospace text view with a gutter of line numbers, as editors draw it.
class CodeView : public QPlainTextEdit {
 public:
  CodeView(const Look& look, bool lineNumbers, QWidget* parent = nullptr);
  void paintGutter(QPaintEvent* event);
  // How many whole lines and columns fit in the view as it is now.
  int visibleLines() const;
  int visibleColumns() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int gutterWidth() const;
  Look look_;
  QWidget* gutter_ = nullptr;
};

// Keywords, types, strings, numbers and comments in the colours of a light or dark theme.
class CodeHighlighter : public QSyntaxHighlighter {
 public:
  CodeHighlighter(QTextDocument* document, bool dark);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  struct Rule {
    QRegularExpression pattern;
    QTextCharFormat format;
  };
  std::vector<Rule> rules_;
};
