// Settings pages: a category sidebar with the chosen page's row selected (light text on the
// accent bar), a page title and sections of settings, each a name, a small description and a
// control.
#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>

#include "Scene.h"
#include "ViewKit.h"
#include "WindowKit.h"

namespace {

// Puts the name and description on the left and one of four kinds of control on the right. The row
// is created as a child of `parent`, which owns it; the caller still has to add it to a layout.
QWidget* settingRow(const Look& look, Rng& rng, QWidget* parent) {
  auto* line = new QWidget(parent);
  auto* layout = row(line, 0, 12);
  auto* words = new QWidget(line);
  auto* text = column(words, 0, 2);
  text->addWidget(makeLabel(Words::phrase(rng, rng.between(2, 3)), look.ui(), look.text()));
  text->addWidget(makeLabel(Words::sentence(rng, rng.between(5, 9)), look.ui(-2), look.dim()));
  // Only the text stretches, so the controls line up at the right edge of the page.
  layout->addWidget(words, 1);
  switch (rng.below(4)) {
    case 0: {
      auto* box = new QComboBox(line);
      box->setFont(look.ui());
      // The first item added to an empty box becomes the current one, so this single entry is the
      // text shown.
      box->addItem(Words::capitalised(Words::adjective(rng)));
      layout->addWidget(box);
      break;
    }
    case 1: {
      auto* check = new QCheckBox(line);
      check->setChecked(rng.chance(50));
      layout->addWidget(check);
      break;
    }
    case 2:
      // The verb loses its last character before the ellipsis is added: "Exports" would become
      // "Export…".
      layout->addWidget(makeButton(Words::capitalised(Words::verb(rng)).chopped(1) + "…", look,
                                   rng.chance(50) ? ButtonForm::outlined : ButtonForm::standard,
                                   line));
      break;
    // Takes the remaining value, 3: a dim figure with a plural noun and nothing to operate.
    default:
      layout->addWidget(
          makeLabel(QString::number(rng.between(2, 96)) + " " + Words::noun(rng) + "s", look.ui(),
                    look.dim(), line));
      break;
  }
  return line;
}

// The sidebar and the page share one list of categories, and `chosen` ties them together.
std::unique_ptr<QWidget> settingsPage(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 15);
  auto* content = new QWidget;
  auto* layout = row(content, 0, 0);

  const QStringList categories =
      Words::distinct(rng.between(9, 13), [&] { return Words::phrase(rng, rng.between(1, 2)); });
  // Used for the selected row and again for the page title, so the two always name the same
  // category.
  const int chosen = rng.below(static_cast<int>(categories.size()));
  // A factor of 115 divides the brightness by 1.15, which sets the sidebar apart in the dark look.
  // The light look keeps the window colour.
  const QColor sideGround = dark ? look.window().darker(115) : look.window();
  auto* sidebar = makeList(look, categories, chosen, look.uiPixels + 18, sideGround);
  sidebar->setFixedWidth(rng.between(200, 240));
  sidebar->setSpacing(2);
  markPanel(sidebar, Panel::sidebar);
  layout->addWidget(sidebar);
  layout->addWidget(separator(look, Qt::Vertical, content));

  auto* page = new QWidget(content);
  markPanel(page, Panel::main);
  // A plain child widget does not paint its own background by default; without this the Window
  // colour set below would not show.
  page->setAutoFillBackground(true);
  QPalette pagePalette = look.palette();
  pagePalette.setColor(QPalette::Window, look.base());
  page->setPalette(pagePalette);
  auto* pageColumn = column(page, 28, 10);
  pageColumn->addWidget(makeLabel(categories[chosen], look.ui(8, QFont::DemiBold), look.text()));
  pageColumn->addWidget(wrappedLabel(Words::sentence(rng, 14), look.ui(), look.dim()));
  for (int section = 0, sections = rng.between(2, 3); section < sections; ++section) {
    pageColumn->addSpacing(10);
    pageColumn->addWidget(
        makeLabel(Words::phrase(rng, 2).toUpper(), look.ui(-2, QFont::DemiBold), look.dim()));
    for (int i = 0, n = rng.between(2, 3); i < n; ++i) {
      pageColumn->addWidget(settingRow(look, rng, page));
      pageColumn->addWidget(separator(look, Qt::Horizontal, page));
    }
  }
  // Collects the spare height below the last section, so the rows keep their natural spacing.
  pageColumn->addStretch(1);
  layout->addWidget(page, 1);

  auto window = decoratedWindow(look, "Settings",
                                QSize(rng.between(900, 1020), rng.between(620, 700)), content);
  // Comes after the window is built, when the sidebar has its place in a window of known size.
  keepWholeRows(sidebar);
  return window;
}

}  // namespace

// The "b" scenes use the same page builder as the "a" scenes and are grabbed at ratio 1 only. They
// differ through the generator they receive.
void addSettingsScenes(std::vector<Scene>& scenes) {
  scenes.push_back(
      {"settings_light_a", {"ui"}, {1, 2}, [](Rng& rng) { return settingsPage(rng, false); }});
  scenes.push_back({"settings_dark_a", {"ui", "dark"}, {1, 2}, [](Rng& rng) {
                      return settingsPage(rng, true);
                    }});
  scenes.push_back(
      {"settings_dark_b", {"ui", "dark"}, {1}, [](Rng& rng) { return settingsPage(rng, true); }});
  scenes.push_back(
      {"settings_light_b", {"ui"}, {1}, [](Rng& rng) { return settingsPage(rng, false); }});
}
