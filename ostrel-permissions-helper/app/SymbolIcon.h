#pragma once

#include <QColor>
#include <QPixmap>
#include <string_view>

// A symbol of the permission table (or a row mark) as a pixmap of `size` logical pixels: the
// icon theme's picture when it has one, otherwise a glyph drawn here in `color`.
QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& color,
                     qreal devicePixelRatio);
