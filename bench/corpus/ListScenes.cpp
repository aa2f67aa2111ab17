// Lists with a selected row: a file manager with a places sidebar (the current place on an
// accent bar), a path bar and a file list with one selected file.
#include <QHeaderView>

#include "Scene.h"
#include "ViewKit.h"
#include "WindowKit.h"

namespace {

// Most random choices are made inside this builder, so adding or removing a draw from rng changes
// what the later draws return, and with them the texts and sizes further down.
std::unique_ptr<QWidget> fileManager(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 15);
  auto* content = new QWidget;
  auto* layout = row(content, 0, 0);

  auto* side = new QWidget(content);
  markPanel(side, Panel::sidebar);
  side->setFixedWidth(rng.between(190, 230));
  auto* sideColumn = column(side, 0, 0);
  sideColumn->setContentsMargins(0, 10, 0, 0);
  QStringList places{"Recent", "Starred", "Home", "Documents", "Downloads", "Pictures"};
  places +=
      Words::distinct(rng.between(3, 6), [&] { return Words::phrase(rng, rng.between(1, 2)); });
  // darker() divides the colour's brightness by the factor over 100. The light ground's 242
  // becomes about 235 at 103, a faint step that still sets the sidebar apart from the file list.
  const QColor sideGround = dark ? look.window().darker(120) : look.window().darker(103);
  // The draw from 2 to 5 lands among the six fixed names, Home to Pictures, however many random
  // places were appended behind them.
  auto* placesList = makeList(look, places, rng.between(2, 5), look.uiPixels + 16, sideGround);
  sideColumn->addWidget(placesList, 1);
  layout->addWidget(side);
  layout->addWidget(separator(look, Qt::Vertical, content));

  auto* main = new QWidget(content);
  markPanel(main, Panel::main);
  auto* mainColumn = column(main, 0, 0);
  auto* pathBar = new QWidget(main);
  auto* path = row(pathBar, 8, 6);
  // A braced list is evaluated left to right, so the noun is drawn before the phrase. The last
  // crumb is used again as the window title, which keeps title and path in agreement.
  const QStringList crumbs{"Home", Words::capitalised(Words::noun(rng)) + "s",
                           Words::phrase(rng, 2)};
  for (const QString& crumb : crumbs) {
    path->addWidget(makeButton(crumb, look, ButtonForm::standard, pathBar));
  }
  path->addStretch(1);
  mainColumn->addWidget(pathBar);

  auto* files = makeTree(look, {"Name", "Size", "Modified"});
  for (int i = 0; i < 50; ++i) {
    // Drawn once per row and then used for both the name and the size column, so a folder shows an
    // item count and a file shows kilobytes.
    const bool folder = rng.chance(25);
    auto* item = new QTreeWidgetItem(files);
    item->setText(0, folder ? Words::phrase(rng, 2) : Words::fileName(rng));
    item->setText(1, folder ? QString("%1 items").arg(rng.between(1, 80))
                            : QString("%1 kB").arg(rng.between(1, 900)));
    item->setText(2, rng.chance(50) ? Words::date(rng) : "Today " + Words::time(rng));
  }
  files->header()->resizeSection(0, rng.between(330, 400));
  files->header()->resizeSection(1, 110);
  // The rows must exist before one can be made current. With 50 of them an index from 1 to 9 names
  // a real item near the top, and the first row is not chosen.
  files->setCurrentItem(files->topLevelItem(rng.between(1, 9)));
  mainColumn->addWidget(files, 1);
  layout->addWidget(main, 1);

  auto window =
      decoratedWindow(look, crumbs.back(), QSize(rng.between(900, 1100), rng.between(600, 720)),
                      content, TitleBarKind::centred);
  // Called after the window is built around the content, because the height left to both lists
  // follows from the window size and the layouts.
  keepWholeRows(placesList);
  keepWholeRows(files);
  return window;
}

}  // namespace

// The lambdas only fix the dark flag; no widget is built until one is called. The two light scenes
// share a builder and arguments, so their contents differ only through rng.
void addListScenes(std::vector<Scene>& scenes) {
  scenes.push_back(
      {"files_light_a", {"ui"}, {1, 2}, [](Rng& rng) { return fileManager(rng, false); }});
  scenes.push_back(
      {"files_dark_a", {"ui", "dark"}, {1, 2}, [](Rng& rng) { return fileManager(rng, true); }});
  scenes.push_back(
      {"files_light_b", {"ui"}, {1}, [](Rng& rng) { return fileManager(rng, false); }});
}
