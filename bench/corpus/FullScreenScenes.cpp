// Full-screen windows at scale 2 on a 2880 x 1800 screen (1440 x 900 points): a project board
// with columns of cards, tag badges and counts.
#include <QFrame>

#include "Scene.h"
#include "WindowKit.h"

namespace {

// A card stacks a title, a row of one or two tags and a foot with a name and a due date. The rows
// have stretches, so tags keep to the left and the date goes to the right edge.
QWidget* card(const Look& look, Rng& rng, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setStyleSheet(QString("QFrame { background: %1; border: 1px solid %2; border-radius: 8px; }")
                         .arg(look.base().name(), look.line().name()));
  auto* layout = column(box, 10, 6);
  auto* title = wrappedLabel(Words::sentence(rng, rng.between(3, 8)).chopped(1),
                             look.ui(0, QFont::Medium), look.text(), box);
  // The frame's rule also matches labels, which are frames too, so the title would otherwise get a
  // border of its own.
  title->setStyleSheet("border: none; background: transparent;");
  layout->addWidget(title);
  auto* tags = new QWidget(box);
  tags->setStyleSheet("border: none; background: transparent;");
  auto* tagRow = row(tags, 0, 6);
  for (int i = 0, n = rng.between(1, 2); i < n; ++i) {
    const QColor ground = accentColour(rng);
    // Both colours come from one accent: a pale ground with darker text of the same hue in a light
    // window, a darkened ground with near-white text in a dark one.
    tagRow->addWidget(makeBadge(Words::noun(rng), look.ui(-2, QFont::DemiBold),
                                look.dark ? ground.darker(130) : ground.lighter(170),
                                look.dark ? QColor(0xf2, 0xf2, 0xf2) : ground.darker(160), tags));
  }
  tagRow->addStretch(1);
  layout->addWidget(tags);
  auto* foot = new QWidget(box);
  // A style without a selector also reaches child widgets, so the two labels in the foot need no
  // rule of their own.
  foot->setStyleSheet("border: none; background: transparent;");
  auto* footRow = row(foot, 0, 6);
  footRow->addWidget(makeLabel(Words::fullName(rng), look.ui(-2), look.dim(), foot));
  footRow->addStretch(1);
  // Keeps the first two space-separated parts of the date, so "12 March 2031" would become "12
  // March".
  footRow->addWidget(
      makeLabel("Due " + Words::date(rng).section(' ', 0, 1), look.ui(-2), look.dim(), foot));
  layout->addWidget(foot);
  return box;
}

// Puts a toolbar above five lanes. The lanes have equal stretch and share the width, and the loop
// follows `names`, so another name is enough to add a lane.
std::unique_ptr<QWidget> board(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 14);
  auto* content = new QWidget;
  auto* layout = column(content, 0, 0);
  auto* toolbar = new QWidget(content);
  markPanel(toolbar, Panel::toolbar);
  auto* tools = row(toolbar, 14, 10);
  tools->addWidget(makeLabel(Words::phrase(rng, 2) + " board", look.ui(6, QFont::DemiBold),
                             look.text(), toolbar));
  tools->addWidget(makeBadge(QString::number(rng.between(20, 90)) + " open",
                             look.ui(-1, QFont::DemiBold), look.accent, textOn(look.accent),
                             toolbar));
  tools->addStretch(1);
  tools->addWidget(makeButton("Filter", look, ButtonForm::outlined, toolbar));
  tools->addWidget(makeButton("Share", look, ButtonForm::standard, toolbar));
  tools->addWidget(makeButton("New card", look, ButtonForm::filled, toolbar));
  layout->addWidget(toolbar);
  auto* lanes = new QWidget(content);
  auto* lanesRow = row(lanes, 14, 14);
  const QStringList names{"Backlog", "Ready", "In progress", "Review", "Done"};
  for (int lane = 0; lane < names.size(); ++lane) {
    // Sets the lane off from the window by a small step, lighter in dark mode and darker in light
    // mode.
    auto* laneBox =
        filledArea(dark ? look.window().lighter(115) : look.window().darker(104), lanes);
    // Gives the lanes the ids 10 to 14, so that each one counts as a panel of its own.
    markPanel(laneBox, 10 + lane);
    auto* laneColumn = column(laneBox, 10, 10);
    auto* head = new QWidget(laneBox);
    auto* headRow = row(head, 0, 8);
    const int cards = rng.between(2, 4);
    headRow->addWidget(makeLabel(names[lane], look.ui(1, QFont::DemiBold), look.text(), head));
    // The number shown is at least the number of cards drawn: 3 cards and a draw of 5 show 8, as
    // if more lay out of sight.
    headRow->addWidget(
        makeLabel(QString::number(cards + rng.between(0, 9)), look.ui(-1), look.dim(), head));
    headRow->addStretch(1);
    laneColumn->addWidget(head);
    for (int i = 0; i < cards; ++i) laneColumn->addWidget(card(look, rng, laneBox));
    // Keeps the cards at the top of lanes that have fewer of them.
    laneColumn->addStretch(1);
    lanesRow->addWidget(laneBox, 1);
  }
  layout->addWidget(lanes, 1);
  return decoratedWindow(look, Words::product(rng) + " — Boards", QSize(1440, 900), content);
}

}  // namespace

void addFullScreenScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"board_fullscreen_light", {"ui", "colored"}, {2}, [](Rng& rng) {
                      return board(rng, false);
                    }});
  scenes.push_back({"board_fullscreen_dark", {"ui", "colored", "dark"}, {2}, [](Rng& rng) {
                      return board(rng, true);
                    }});
}
