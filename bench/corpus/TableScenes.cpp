// Tables: a toolbar with a search field and actions, a table of records with a bold header,
// alternating rows and one selected row, and a status line.
#include <QHeaderView>
#include <QLineEdit>
#include <array>

#include "Scene.h"
#include "ViewKit.h"
#include "WindowKit.h"

namespace {

// The table is filled, measured, widened and given its selection before the window is made;
// trimming to whole rows comes last, as it needs the final height.
std::unique_ptr<QWidget> recordsTable(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 11, 14);
  auto* content = new QWidget;
  auto* layout = column(content, 0, 0);

  auto* toolbar = new QWidget(content);
  markPanel(toolbar, Panel::toolbar);
  auto* tools = row(toolbar, 10, 8);
  auto* search = new QLineEdit(toolbar);
  search->setPlaceholderText("Search " + Words::noun(rng) + "s");
  search->setFont(look.ui());
  search->setFixedWidth(240);
  tools->addWidget(search);
  tools->addStretch(1);
  tools->addWidget(makeButton("Export", look, ButtonForm::outlined, toolbar));
  tools->addWidget(makeButton("New " + Words::noun(rng), look, ButtonForm::accent, toolbar));
  layout->addWidget(toolbar);

  // One noun runs through the whole window. "Order" gives the column heading "Order", IDs like
  // "ORD-1234", a count of "orders" and a title starting with "Orders".
  const QString thing = Words::capitalised(Words::noun(rng));
  auto* table = makeTable(look, {"ID", thing, "Owner", "Status", "Updated", "Amount"});
  markPanel(table, Panel::main);
  static constexpr std::array statuses{"Open", "Closed", "Pending", "Shipped", "Draft", "On hold"};
  for (int r = 0; r < 60; ++r) {
    table->insertRow(r);
    // The cells follow the order of the header given to makeTable. A new column must be added in
    // both places, and the indices 5 below adjusted.
    const QStringList cells{
        QString("%1-%2").arg(thing.left(3).toUpper()).arg(rng.between(1000, 9999)),
        Words::phrase(rng, rng.between(2, 3)),
        Words::fullName(rng),
        statuses[rng.below(static_cast<int>(statuses.size()))],
        Words::date(rng),
        Words::money(rng)};
    for (int c = 0; c < cells.size(); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // Column 5 is the amount, set to the right so that the figures end on one line.
      if (c == 5) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(r, c, item);
    }
  }
  table->resizeColumnsToContents();
  // Adds 18 px of air to every column but the last. It has to follow the fit to contents, which
  // would overwrite these widths.
  for (int c = 0; c < 5; ++c) table->setColumnWidth(c, table->columnWidth(c) + 18);
  // A row near the top is chosen, and it is the one that "1 selected" in the status line refers
  // to.
  table->selectRow(rng.between(2, 8));
  layout->addWidget(table, 1);

  // A factor below 100 makes a colour lighter, so the strip is a little lighter than the window in
  // the dark look and a little darker in the light one.
  auto* status =
      makeStrip({QString("%1 %2s").arg(rng.between(200, 4000)).arg(thing.toLower()), "1 selected",
                 "Synced " + Words::time(rng)},
                look.ui(-1), look.window().darker(dark ? 90 : 104), look.dim(), 26, content);
  markPanel(status, Panel::footer);
  layout->addWidget(status);
  auto window = decoratedWindow(look, thing + "s — " + Words::product(rng),
                                QSize(rng.between(1000, 1180), rng.between(640, 760)), content);
  keepWholeRows(table);
  return window;
}

}  // namespace

void addTableScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"table_light_a", {"ui", "table"}, {1, 2}, [](Rng& rng) {
                      return recordsTable(rng, false);
                    }});
  scenes.push_back({"table_dark_a", {"ui", "table", "dark"}, {1, 2}, [](Rng& rng) {
                      return recordsTable(rng, true);
                    }});
  scenes.push_back(
      {"table_light_b", {"ui", "table"}, {1}, [](Rng& rng) { return recordsTable(rng, false); }});
}
