/*
 * Turns a symbol name into a pixmap by trying the icon theme first and drawing by hand last.
 * symbolPixmap() walks the theme names listed for the symbol and returns the first that yields a
 * picture, recoloured if it is a symbolic icon. When none does, drawnGlyph() paints a simple
 * shape, so the caller gets a picture for an unknown name too.
 */
#include "SymbolIcon.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

#include "SymbolIcons.h"

namespace {

// Coordinates are fractions of the logical size, so one set of numbers serves each size. The
// pixmap holds size times ratio device pixels: 18 at ratio 2 gives 36 by 36, still addressed as 18
// by 18.
QPixmap drawnGlyph(std::string_view symbol, int size, const QColor& color, qreal ratio) {
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // A twelfth of the size, but at least 1.5 to stay visible when small: 24 gives 2, while 16 would
  // give 1.33 and is raised to 1.5.
  QPen pen(color, std::max<qreal>(1.5, s / 12));
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  painter.setPen(pen);
  const QRectF box(s * 0.1, s * 0.1, s * 0.8, s * 0.8);

  if (symbol == "circle") {
    painter.drawEllipse(box);
  } else if (symbol == "checkmark.circle.fill") {
    painter.setBrush(color);
    painter.drawEllipse(box);
    // The tick lies on a disc filled with `color`, so it takes white on a dark colour and black on
    // a light one.
    QPen tick(QColor(color.lightnessF() < 0.5 ? Qt::white : Qt::black), pen.widthF());
    tick.setCapStyle(Qt::RoundCap);
    painter.setPen(tick);
    QPainterPath path;
    path.moveTo(s * 0.32, s * 0.52);
    path.lineTo(s * 0.45, s * 0.64);
    path.lineTo(s * 0.68, s * 0.38);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  } else if (symbol == "mic.fill") {
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(s * 0.38, s * 0.1, s * 0.24, s * 0.5), s * 0.12, s * 0.12);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 180 degrees and spanning 180 draws the lower half, which ends at 0.72, where the stem
    // begins.
    painter.drawArc(QRectF(s * 0.26, s * 0.3, s * 0.48, s * 0.42), 180 * 16, 180 * 16);
    painter.drawLine(QPointF(s * 0.5, s * 0.72), QPointF(s * 0.5, s * 0.88));
  } else if (symbol == "keyboard") {
    painter.drawRoundedRect(QRectF(s * 0.08, s * 0.25, s * 0.84, s * 0.5), s * 0.08, s * 0.08);
    for (int i = 0; i < 4; ++i) {
      // Keys at 0.25, 0.42, 0.59 and 0.76; the round cap makes each point a dot as wide as the
      // pen.
      painter.drawPoint(QPointF(s * (0.25 + 0.17 * i), s * 0.42));
    }
    painter.drawLine(QPointF(s * 0.3, s * 0.6), QPointF(s * 0.7, s * 0.6));
  } else if (symbol == "figure.wave") {
    painter.drawEllipse(QPointF(s * 0.5, s * 0.2), s * 0.1, s * 0.1);
    painter.drawLine(QPointF(s * 0.5, s * 0.32), QPointF(s * 0.5, s * 0.62));
    painter.drawLine(QPointF(s * 0.5, s * 0.62), QPointF(s * 0.35, s * 0.9));
    painter.drawLine(QPointF(s * 0.5, s * 0.62), QPointF(s * 0.65, s * 0.9));
    painter.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.75, s * 0.22));
    painter.drawLine(QPointF(s * 0.5, s * 0.4), QPointF(s * 0.28, s * 0.5));
  } else if (symbol == "rectangle.on.rectangle") {
    painter.drawRoundedRect(QRectF(s * 0.1, s * 0.3, s * 0.6, s * 0.5), s * 0.06, s * 0.06);
    painter.drawRoundedRect(QRectF(s * 0.3, s * 0.15, s * 0.6, s * 0.5), s * 0.06, s * 0.06);
  } else if (symbol == "calendar") {
    painter.drawRoundedRect(QRectF(s * 0.12, s * 0.18, s * 0.76, s * 0.7), s * 0.08, s * 0.08);
    painter.drawLine(QPointF(s * 0.12, s * 0.38), QPointF(s * 0.88, s * 0.38));
    painter.drawLine(QPointF(s * 0.32, s * 0.1), QPointF(s * 0.32, s * 0.24));
    painter.drawLine(QPointF(s * 0.68, s * 0.1), QPointF(s * 0.68, s * 0.24));
  } else if (symbol == "video.fill") {
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(s * 0.08, s * 0.28, s * 0.56, s * 0.44), s * 0.08, s * 0.08);
    QPolygonF lens{QPointF(s * 0.68, s * 0.5), QPointF(s * 0.92, s * 0.3),
                   QPointF(s * 0.92, s * 0.7)};
    painter.drawPolygon(lens);
  } else {
    painter.drawRoundedRect(box, s * 0.15, s * 0.15);
  }
  return pixmap;
}

}  // namespace

QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& color, qreal ratio) {
  for (const std::string_view name : SymbolIcons::themeNames(symbol)) {
    const QIcon icon =
        QIcon::fromTheme(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
    // A theme may lack the name or give no picture for this size; either way the next name is
    // tried.
    if (icon.isNull()) continue;
    QPixmap pixmap = icon.pixmap(QSize(size, size), ratio);
    if (pixmap.isNull()) continue;
    if (name.ends_with("-symbolic")) {
      // Symbolic icons are drawn in the theme's grey; they take the text colour here.
      QPainter painter(&pixmap);
      // SourceIn keeps the icon's alpha and replaces its colour, so the shape survives the fill.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    }
    return pixmap;
  }
  return drawnGlyph(symbol, size, color, ratio);
}
