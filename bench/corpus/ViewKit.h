#pragma once

#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "Look.h"

// Item views as the corpus windows use them: no frame, the look's fonts and colours, whole
// rows only (a row the view would cut at its bottom edge is removed).

QListWidget* makeList(const Look& look, const QStringList& items, int selected, int rowHeight,
                      const QColor& ground);
QTableWidget* makeTable(const Look& look, const QStringList& headers);
QTreeWidget* makeTree(const Look& look, const QStringList& headers);

// Drops the rows that do not fit in the view's current height; call once the window is laid
// out at its final size.
void keepWholeRows(QTableWidget* table);
void keepWholeRows(QTreeWidget* tree);
void keepWholeRows(QListWidget* list);
