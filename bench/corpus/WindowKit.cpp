/*
 * Assembles windows that draw their own title bar and are already laid out when the caller gets
 * them. decoratedWindow builds the bar from the same helpers it offers to callers, puts the
 * content below it and shows the window off screen so that all sizes are settled. Panel marks are
 * stored as dynamic properties on widgets, and truthFromRuns finds them later by walking up from
 * the widget that painted a text run. Colours are fixed when a widget is made, so a later change
 * to a Look does not reach it.
 */
#include "WindowKit.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QVariant>

#include "TruthLines.h"

namespace {

// Gives the "#rrggbb" form that style sheets accept, so any alpha is dropped: (0xc6, 0x28, 0x28)
// becomes "#c62828".
QString css(const QColor& colour) {
  return colour.name(QColor::HexRgb);
}

// Three round window controls (close, maximise, minimise), drawn as shapes.
class WindowControls : public QWidget {
 public:
  WindowControls(const Look& look, QWidget* parent) : QWidget(parent), look_(look) {
    setFixedSize(78, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ground = look_.dark ? QColor(0x3c, 0x3c, 0x40) : QColor(0xd2, 0xd2, 0xd0);
    const QColor mark = look_.dim();
    for (int i = 0; i < 3; ++i) {
      // The centres fall at x = 12, 38 and 64. With a radius of 10 the circles stand 6 pixels
      // apart and the last ends at 74, inside the fixed width of 78.
      const QPointF centre(12 + i * 26, 12);
      painter.setPen(Qt::NoPen);
      painter.setBrush(ground);
      painter.drawEllipse(centre, 10, 10);
      painter.setPen(QPen(mark, 1.4));
      if (i == 0) {
        painter.drawLine(centre + QPointF(-3.5, 0), centre + QPointF(3.5, 0));
      } else if (i == 1) {
        painter.drawRect(QRectF(centre - QPointF(3.5, 3.5), QSizeF(7, 7)));
      } else {
        painter.drawLine(centre + QPointF(-3.5, -3.5), centre + QPointF(3.5, 3.5));
        painter.drawLine(centre + QPointF(-3.5, 3.5), centre + QPointF(3.5, -3.5));
      }
    }
  }

 private:
  // Held as a copy, so painting does not depend on how long the caller's Look lives.
  Look look_;
};

// Reports a width of 0 in both hints, so a long text never widens the layout; the height still
// comes from QLabel. The text is shortened anew at each paint to the width the label has then,
// while text() keeps the full string. What reaches the paint device, and so a recorder, is the
// shortened form.
class ElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), true, shown,
                          foregroundRole());
  }
};

class FilledArea : public QWidget {
 public:
  FilledArea(const QColor& ground, QWidget* parent) : QWidget(parent), ground_(ground) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ground_); }

 private:
  QColor ground_;
};

}  // namespace

void markPanel(QWidget* widget, Panel panel) {
  markPanel(widget, static_cast<int>(panel));
}

// The nearest marked ancestor decides in panelOf, so a mark on an inner widget overrides the one
// around it. A widget with no mark above it counts as 0, the same as Panel::titleBar. Plain
// numbers allow places the enum does not name, such as 5 to 7 between detail and footer.
void markPanel(QWidget* widget, int order) {
  widget->setProperty(readingPanelProperty, order);
}

std::unique_ptr<QWidget> decoratedWindow(const Look& look, const QString& title, QSize size,
                                         QWidget* content, TitleBarKind kind) {
  auto window = std::make_unique<QWidget>();
  // Palette and font are set on the window so that child widgets inherit them unless they set
  // their own.
  window->setPalette(look.palette());
  window->setFont(look.ui());
  window->setAutoFillBackground(true);
  window->setWindowTitle(title);
  auto* layout = column(window.get(), 0, 0);

  auto* bar = filledArea(look.headerBar(), window.get());
  bar->setFixedHeight(look.uiPixels + 22);
  markPanel(bar, Panel::titleBar);
  auto* barRow = row(bar, 0, 8);
  barRow->setContentsMargins(12, 0, 10, 0);
  auto* name = makeLabel(title, look.ui(0, QFont::DemiBold), look.text(), bar);
  if (kind == TitleBarKind::centred) {
    // As wide as WindowControls on the other side, so the two equal stretches leave the title
    // close to the middle of the bar.
    barRow->addSpacing(78);
    barRow->addStretch(1);
    barRow->addWidget(name);
    barRow->addStretch(1);
  } else {
    barRow->addWidget(name);
    barRow->addStretch(1);
  }
  barRow->addWidget(new WindowControls(look, bar));
  layout->addWidget(bar);
  layout->addWidget(separator(look, Qt::Horizontal, window.get()));
  content->setParent(window.get());
  // The bar and the separator have fixed heights, so the content takes all the height that is
  // left.
  layout->addWidget(content, 1);
  // Wrapped texts ask for more height at this width than the size given: grow rather than cut.
  layout->activate();
  // Only a layout holding something like a wrapped label can tell its height for a width;
  // otherwise the minimum height serves. A request for 400 with 460 needed gives 460, and with 350
  // needed it stays 400.
  const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width())
                                                 : layout->totalMinimumSize().height();
  window->resize(size.width(), std::max(size.height(), needed));
  // Shown (off screen) at once, so that every nested layout has placed its children and
  // views can trim their rows to their final size.
  window->setAttribute(Qt::WA_DontShowOnScreen);
  window->show();
  // Delivers the queued layout requests before the return; keepWholeRows reads view heights that
  // are not final until then.
  QApplication::sendPostedEvents();
  QApplication::processEvents();
  return window;
}

namespace {

// Plain text in a font and colour, whether the window is active or not.
template <class Label>
Label* styledLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = new Label(text, parent);
  // Without this QLabel guesses the format, and text that looks like markup would be shown as rich
  // text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  return styledLabel<QLabel>(text, font, colour, parent);
}

QLabel* elidedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* label = styledLabel<ElidedLabel>(text, font, colour, parent);
  // The label's width hint is 0, so it needs Expanding to claim spare width ahead of neighbours
  // that are merely Preferred.
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour,
                     QWidget* parent) {
  auto* label = makeLabel(text, font, colour, parent);
  // Word wrap makes the label's height depend on its width, which is what decoratedWindow checks
  // for when it grows the window.
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QPushButton* makeButton(const QString& text, const Look& look, ButtonForm form, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setFont(look.ui(0, form == ButtonForm::standard ? QFont::Normal : QFont::Medium));
  // Half the text size, but at least 4: text of 14 pixels gives 7, text of 6 gives 4.
  const int padV = std::max(4, look.uiPixels / 2);
  const QString shape =
      QString("border-radius: 6px; padding: %1px 16px; min-width: 56px;").arg(padV);
  QColor ground;
  QColor colour;
  QString border = "border: none;";
  switch (form) {
    // Leaves before any style sheet is set, since a sheet would replace the native look; only the
    // font differs.
    case ButtonForm::standard: return button;
    case ButtonForm::filled:
      ground = look.dark ? QColor(0xee, 0xee, 0xec) : QColor(0x22, 0x24, 0x2a);
      colour = look.dark ? QColor(0x1b, 0x1b, 0x1e) : QColor(0xf8, 0xf8, 0xf6);
      break;
    case ButtonForm::accent:
      ground = look.accent;
      colour = textOn(look.accent);
      break;
    case ButtonForm::danger:
      ground = QColor(0xc6, 0x28, 0x28);
      colour = Qt::white;
      break;
    case ButtonForm::outlined:
      ground = look.base();
      colour = look.text();
      border = QString("border: 1px solid %1;").arg(css(look.line()));
      break;
  }
  // The border text already has its own colour filled in, so all four places can be filled in one
  // call.
  button->setStyleSheet(QString("QPushButton { background: %1; color: %2; %3 %4 }")
                            .arg(css(ground), css(colour), border, shape));
  return button;
}

QLabel* makeBadge(const QString& text, const QFont& font, const QColor& ground,
                  const QColor& colour, QWidget* parent) {
  auto* badge = new QLabel(text, parent);
  badge->setTextFormat(Qt::PlainText);
  badge->setFont(font);
  badge->setAlignment(Qt::AlignCenter);
  // The first call fills %1 and %2, and the number then takes %3. A 12 pixel font gives a radius
  // of 9, about half the pill's height. The font must be sized in pixels, as pixelSize() returns
  // -1 for one sized in points.
  badge->setStyleSheet(QString("QLabel { background: %1; color: %2; border-radius: %3px; "
                               "padding: 1px 7px; }")
                           .arg(css(ground), css(colour))
                           .arg((font.pixelSize() + 6) / 2));
  badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return badge;
}

QWidget* makeStrip(const QStringList& texts, const QFont& font, const QColor& ground,
                   const QColor& colour, int height, QWidget* parent) {
  auto* strip = filledArea(ground, parent);
  strip->setFixedHeight(height);
  auto* layout = row(strip, 0, 18);
  layout->setContentsMargins(12, 0, 12, 0);
  for (int i = 0; i < texts.size(); ++i) {
    // Pushes the last of several texts to the right edge: of three, two stay left and the third
    // goes right. A single text stays left, because the stretch is then added after the loop.
    if (i == texts.size() - 1 && texts.size() > 1) layout->addStretch(1);
    layout->addWidget(makeLabel(texts[i], font, colour, strip));
  }
  if (texts.size() <= 1) layout->addStretch(1);
  return strip;
}

QWidget* filledArea(const QColor& ground, QWidget* parent) {
  return new FilledArea(ground, parent);
}

QWidget* separator(const Look& look, Qt::Orientation orientation, QWidget* parent) {
  auto* line = filledArea(look.line(), parent);
  if (orientation == Qt::Horizontal) {
    line->setFixedHeight(1);
  } else {
    line->setFixedWidth(1);
  }
  return line;
}

// The layout installs itself on the owner, which must not have one yet and which deletes it in the
// end. The margin is the same on all sides; callers that need uneven ones set them again
// afterwards, as decoratedWindow does for its row.
QVBoxLayout* column(QWidget* owner, int margin, int spacing) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}

QHBoxLayout* row(QWidget* owner, int margin, int spacing) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(spacing);
  return layout;
}
