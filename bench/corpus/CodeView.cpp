/*
 * Shows text in a plain text editor stripped of scroll bars, wrapping and focus, with an optional
 * strip of line numbers. The constructor reserves a left margin beside the viewport, resizeEvent()
 * lays the strip over it, and the strip hands its painting back to the view. The highlighter is
 * separate: it attaches to a document and colours each line by running a list of patterns in
 * order.
 */
#include "CodeView.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>

namespace {

// Forwards painting to the view because the block geometry calls needed there are protected
// members of QPlainTextEdit. As a child of the view it is deleted with it, so `view_` doesn't
// outlive its target.
class Gutter : public QWidget {
 public:
  explicit Gutter(CodeView* view) : QWidget(view), view_(view) {}

 protected:
  void paintEvent(QPaintEvent* event) override { view_->paintGutter(event); }

 private:
  CodeView* view_;
};

QTextCharFormat colour(const QColor& colour, bool bold = false, bool italic = false) {
  QTextCharFormat format;
  format.setForeground(colour);
  if (bold) format.setFontWeight(QFont::Bold);
  format.setFontItalic(italic);
  return format;
}

}  // namespace

// The font has to be set before gutterWidth() is called, since the margin is measured from its
// digits. Without line numbers `gutter_` stays null.
CodeView::CodeView(const Look& look, bool lineNumbers, QWidget* parent)
    : QPlainTextEdit(parent), look_(look) {
  setReadOnly(true);
  setFrameShape(QFrame::NoFrame);
  setFont(look.mono());
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  document()->setDocumentMargin(6);
  if (lineNumbers) {
    gutter_ = new Gutter(this);
    setViewportMargins(gutterWidth(), 0, 0, 0);
  }
}

int CodeView::gutterWidth() const {
  return fontMetrics().horizontalAdvance(QLatin1Char('9')) * 4 + 18;
}

int CodeView::visibleLines() const {
  // Integer division drops a line that is only partly visible: a height of 412 less two margins of
  // 6 leaves 400, and at 17 per line that is 23.
  return (viewport()->height() - 2 * static_cast<int>(document()->documentMargin())) /
         fontMetrics().lineSpacing();
}

// One letter's width stands for every column, which holds only for a fixed-width font.
int CodeView::visibleColumns() const {
  return (viewport()->width() - 2 * static_cast<int>(document()->documentMargin()) - 4) /
         fontMetrics().horizontalAdvance(QLatin1Char('M'));
}

void CodeView::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  if (gutter_) {
    // The gutter lies in the viewport's margin, outside the viewport itself, so it is placed by
    // the contents rectangle of the whole view.
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
  }
}

void CodeView::paintGutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(),
                   look_.dark ? look_.base().lighter(112) : look_.base().darker(103));
  painter.setFont(font());
  painter.setPen(look_.dim());
  QTextBlock block = firstVisibleBlock();
  // contentOffset() turns document coordinates into viewport ones. They match the gutter's own,
  // because both start at the same top edge.
  double top = blockBoundingGeometry(block).translated(contentOffset()).top();
  while (block.isValid() && top <= event->rect().bottom()) {
    const double height = blockBoundingRect(block).height();
    if (block.isVisible()) {
      painter.drawText(QRectF(0, top, gutter_->width() - 10, fontMetrics().height()),
                       Qt::AlignRight | Qt::AlignTop, QString::number(block.blockNumber() + 1));
    }
    top += height;
    block = block.next();
  }
}

// The document becomes the highlighter's owner. The order of the rules matters, since a later
// match overwrites an earlier one: keywords beat calls, strings beat keywords, and comments beat
// everything.
CodeHighlighter::CodeHighlighter(QTextDocument* document, bool dark)
    : QSyntaxHighlighter(document) {
  const QColor keyword = dark ? QColor(0xc6, 0x78, 0xdd) : QColor(0xa6, 0x26, 0xa4);
  const QColor type = dark ? QColor(0xe5, 0xc0, 0x7b) : QColor(0x98, 0x68, 0x01);
  const QColor string = dark ? QColor(0x98, 0xc3, 0x79) : QColor(0x50, 0xa1, 0x4f);
  const QColor number = dark ? QColor(0xd1, 0x9a, 0x66) : QColor(0x98, 0x68, 0x01);
  const QColor comment = dark ? QColor(0x7f, 0x84, 0x8e) : QColor(0x8a, 0x8f, 0x98);
  const QColor call = dark ? QColor(0x61, 0xaf, 0xef) : QColor(0x40, 0x78, 0xf2);
  rules_.push_back({QRegularExpression(R"(\b[a-z]\w*(?=\())"), colour(call)});
  rules_.push_back({QRegularExpression(R"(\b[A-Z][A-Za-z0-9]+\b)"), colour(type)});
  rules_.push_back(
      {QRegularExpression(
           R"(\b(auto|const|return|if|else|for|while|namespace|include|def|import|from|)"
           R"(pub|fn|let|use|mut|impl|struct|class|in|self|crate)\b)"),
       colour(keyword, true)});
  rules_.push_back({QRegularExpression(R"(\b\d+\b)"), colour(number)});
  rules_.push_back({QRegularExpression(R"("[^"]*"|<[a-z]+>)"), colour(string)});
  // The space after `#` keeps `#include` from being taken for a Python comment.
  rules_.push_back({QRegularExpression(R"((//|# ).*$)"), colour(comment, false, true)});
}

void CodeHighlighter::highlightBlock(const QString& text) {
  for (const Rule& rule : rules_) {
    for (auto match = rule.pattern.globalMatch(text); match.hasNext();) {
      const auto found = match.next();
      setFormat(static_cast<int>(found.capturedStart()), static_cast<int>(found.capturedLength()),
                rule.format);
    }
  }
}
