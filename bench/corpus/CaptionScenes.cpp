// Small captions (10 and 11 px at scale 1): an inspector of properties with dense rows of
// names and values, timestamps and hints.
#include <QGridLayout>

#include "Scene.h"
#include "WindowKit.h"

namespace {

// Lays out three panels side by side: a layer list and a property grid of fixed width, with a
// canvas between them that takes the rest. The font sizes passed to chooseLook, 10 and 11, are
// what make this a scene of small text; the other calls derive their fonts from that look.
std::unique_ptr<QWidget> inspector(Rng& rng, bool dark) {
  Look look = chooseLook(rng, dark, 10, 11);
  auto* content = new QWidget;
  auto* layout = row(content, 0, 0);

  auto* outline = filledArea(look.dark ? look.window().darker(115) : look.window(), content);
  markPanel(outline, Panel::sidebar);
  outline->setFixedWidth(rng.between(200, 240));
  auto* outlineColumn = column(outline, 10, 3);
  outlineColumn->addWidget(makeLabel("LAYERS", look.ui(0, QFont::DemiBold), look.dim(), outline));
  for (int i = 0, n = rng.between(18, 26); i < n; ++i) {
    // Rows 0, 4, 8 and so on stand flush left and the three after each are indented by four
    // spaces, so the list reads as groups with children.
    outlineColumn->addWidget(
        makeLabel(QString(i % 4 ? "    " : "") + Words::phrase(rng, rng.between(1, 3)), look.ui(),
                  look.text(), outline));
  }
  outlineColumn->addStretch(1);
  layout->addWidget(outline);
  layout->addWidget(separator(look, Qt::Vertical, content));

  // Fixed greys instead of the look's window colour, so the canvas differs from the panels beside
  // it.
  auto* canvas =
      filledArea(look.dark ? QColor(0x18, 0x18, 0x1a) : QColor(0xe9, 0xea, 0xee), content);
  markPanel(canvas, Panel::main);
  auto* canvasColumn = column(canvas, 24, 8);
  for (int i = 0; i < 3; ++i) {
    canvasColumn->addWidget(
        makeLabel(Words::phrase(rng, 2) + " · " +
                      QString("%1 × %2").arg(rng.between(80, 1400)).arg(rng.between(60, 900)),
                  look.ui(), look.dim(), canvas));
    // An uneven gap after each caption spreads them over the canvas as isolated small lines.
    canvasColumn->addSpacing(rng.between(40, 110));
  }
  // Pushes the zoom line to the bottom edge.
  canvasColumn->addStretch(1);
  canvasColumn->addWidget(makeLabel(
      "Zoom " + QString::number(rng.between(25, 400)) + "%  ·  " + "Saved " + Words::time(rng),
      look.ui(), look.dim(), canvas));
  layout->addWidget(canvas, 1);
  layout->addWidget(separator(look, Qt::Vertical, content));

  auto* properties = filledArea(look.window(), content);
  markPanel(properties, Panel::detail);
  properties->setFixedWidth(rng.between(250, 290));
  auto* grid = new QGridLayout(properties);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(5);
  // The next free grid row. A heading spans both columns and advances it at once; a property name
  // uses it unchanged and the value beside it advances it, so the pair shares a row. A first
  // section with three properties fills rows 0 to 3 and the next heading lands on row 4.
  int line = 0;
  for (int section = 0; section < 4; ++section) {
    grid->addWidget(makeLabel(Words::phrase(rng, 1).toUpper(), look.ui(0, QFont::DemiBold),
                              look.dim(), properties),
                    line++, 0, 1, 2);
    for (int i = 0, n = rng.between(3, 5); i < n; ++i) {
      grid->addWidget(
          makeLabel(Words::capitalised(Words::noun(rng)), look.ui(), look.dim(), properties), line,
          0);
      QString value;
      switch (rng.below(4)) {
        case 0: value = QString("%1 px").arg(rng.between(0, 1200)); break;
        // The lower bound keeps the number at six hexadecimal digits: 0x100000 gives "#100000",
        // while a value such as 0xfff would give only three.
        case 1: value = "#" + QString::number(rng.between(0x100000, 0xffffff), 16).toUpper(); break;
        case 2: value = Words::capitalised(Words::adjective(rng)); break;
        // Being the default, this case leaves no draw without a value.
        default: value = QString("%1%").arg(rng.between(0, 100)); break;
      }
      grid->addWidget(makeLabel(value, look.ui(), look.text(), properties), line++, 1);
    }
  }
  grid->addWidget(wrappedLabel(Words::sentence(rng, 12), look.ui(), look.dim(), properties), line++,
                  0, 1, 2);
  // The row after the last widget takes all spare height; without it the grid would spread the
  // dense rows apart.
  grid->setRowStretch(line, 1);
  layout->addWidget(properties);
  return decoratedWindow(look, Words::phrase(rng, 2) + ".sketch",
                         QSize(rng.between(1000, 1140), rng.between(620, 700)), content,
                         TitleBarKind::leftAligned);
}

}  // namespace

// The two light scenes make the same call, so they differ only in what their Rng yields. As
// inspector takes just the dark flag, the "dark" tag has to be kept in step with it by hand.
void addCaptionScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"captions_light_a", {"ui", "small"}, {1, 2}, [](Rng& rng) {
                      return inspector(rng, false);
                    }});
  scenes.push_back({"captions_dark_a", {"ui", "small", "dark"}, {1}, [](Rng& rng) {
                      return inspector(rng, true);
                    }});
  scenes.push_back(
      {"captions_light_b", {"ui", "small"}, {1}, [](Rng& rng) { return inspector(rng, false); }});
}
