/*
 * Makes list, table and tree widgets that share one look, then trims them to the rows that fit.
 * Each maker passes its view through styleView; the list comes back filled, while the table and
 * tree come back without rows for the caller to add. The keepWholeRows overloads belong last, once
 * the rows are in and the window has its final height, because they measure the view and delete
 * from the end.
 */
#include "ViewKit.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

void styleView(QAbstractItemView* view, const Look& look, const QColor& ground) {
  view->setFrameShape(QFrame::NoFrame);
  view->setFont(look.ui());
  // With both bars off, only the header and the frame take height from the rows, which is what
  // rowsHeight reckons with.
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view->setFocusPolicy(Qt::NoFocus);
  QPalette palette = look.palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, ground);
  }
  view->setPalette(palette);
}

// Height of the view's area for rows.
int rowsHeight(QAbstractItemView* view, int headerHeight) {
  return view->height() - headerHeight - 2 * view->frameWidth();
}

}  // namespace

QListWidget* makeList(const Look& look, const QStringList& items, int selected, int rowHeight,
                      const QColor& ground) {
  auto* list = new QListWidget;
  styleView(list, look, ground);
  for (const QString& text : items) {
    auto* item = new QListWidgetItem(text, list);
    // keepWholeRows reads this height back; an item without a hint would report an invalid size
    // there.
    item->setSizeHint(QSize(10, rowHeight));
  }
  list->setStyleSheet(QString("QListWidget::item { padding-left: 10px; border-radius: 5px; } "
                              "QListWidget::item:selected { background: %1; color: %2; }")
                          .arg(look.accent.name(), textOn(look.accent).name()));
  if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
  return list;
}

QTableWidget* makeTable(const Look& look, const QStringList& headers) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
  styleView(table, look, look.base());
  table->setHorizontalHeaderLabels(headers);
  table->horizontalHeader()->setFont(look.ui(0, QFont::DemiBold));
  table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->setShowGrid(false);
  table->setAlternatingRowColors(true);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Though hidden, the vertical header still sets the height of rows added later: 13 pixel text
  // gives rows of 27.
  table->verticalHeader()->setDefaultSectionSize(look.uiPixels + 14);
  return table;
}

QTreeWidget* makeTree(const Look& look, const QStringList& headers) {
  auto* tree = new QTreeWidget;
  styleView(tree, look, look.base());
  tree->setColumnCount(static_cast<int>(headers.size()));
  tree->setHeaderLabels(headers);
  tree->header()->setFont(look.ui(0, QFont::DemiBold));
  tree->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  tree->setRootIsDecorated(false);
  // keepWholeRows measures the first row and counts on the others being as tall.
  tree->setUniformRowHeights(true);
  tree->setAlternatingRowColors(false);
  return tree;
}

void keepWholeRows(QTableWidget* table) {
  // isVisible() is false until the window is shown, so an earlier call would leave the header out
  // and keep too many rows.
  const int available = rowsHeight(table, table->horizontalHeader()->isVisible()
                                              ? table->horizontalHeader()->sizeHint().height()
                                              : 0);
  int used = 0;
  int keep = 0;
  // With 275 pixels and rows of 27, ten rows use 270 and the eleventh would reach 297, so ten
  // stay.
  while (keep < table->rowCount() && used + table->rowHeight(keep) <= available) {
    used += table->rowHeight(keep++);
  }
  table->setRowCount(keep);
}

// Items are taken at index keep until none is left beyond it. Taking an item hands over its
// ownership, so it is deleted here.
void keepWholeRows(QTreeWidget* tree) {
  const int available =
      rowsHeight(tree, tree->isHeaderHidden() ? 0 : tree->header()->sizeHint().height());
  int used = 0;
  int keep = 0;
  while (keep < tree->topLevelItemCount()) {
    const int height = tree->sizeHintForRow(0) > 0 ? tree->sizeHintForRow(0) : 20;
    if (used + height > available) break;
    used += height;
    ++keep;
  }
  while (tree->topLevelItemCount() > keep) delete tree->takeTopLevelItem(keep);
}

void keepWholeRows(QListWidget* list) {
  const int available = rowsHeight(list, 0);
  int used = 0;
  int keep = 0;
  while (keep < list->count()) {
    // Spacing counts on both sides of an item: a hint of 30 with spacing 2 uses 34.
    const int height = list->item(keep)->sizeHint().height() + 2 * list->spacing();
    if (used + height > available) break;
    used += height;
    ++keep;
  }
  while (list->count() > keep) delete list->takeItem(keep);
}
