// Dashboards and calendars: a menu bar, tiles with large figures and small captions, a drawn
// chart, an activity list and a dark toast; a month grid of day numbers with coloured event
// chips.
#include <QFrame>
#include <QGridLayout>
#include <QMenuBar>
#include <QPainter>
#include <array>

#include "Scene.h"
#include "WindowKit.h"

namespace {

// Bars of a chart, drawn as shapes (no text).
class BarChart : public QWidget {
 public:
  // Heights are percentages drawn once here, so each repaint shows the same bars and painting uses
  // no random draws.
  BarChart(const Look& look, Rng& rng, QWidget* parent) : QWidget(parent), look_(look) {
    for (int i = 0; i < 14; ++i) heights_.push_back(rng.between(15, 100));
    setMinimumHeight(140);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Each bar fills the middle 60% of its slot: at a width of 700 a slot is 50, with the bar 30
    // wide and 10 free on either side.
    const double slot = width() / double(heights_.size());
    for (std::size_t i = 0; i < heights_.size(); ++i) {
      // The 10 pixels held back keep a bar of 100 off the top edge. At a height of 150, a value of
      // 50 gives a bar of 70.
      const double h = (height() - 10) * heights_[i] / 100.0;
      painter.setPen(Qt::NoPen);
      // Bars 0, 3, 6 and so on get the lighter shade.
      painter.setBrush(i % 3 ? look_.accent : look_.accent.lighter(150));
      painter.drawRoundedRect(QRectF(i * slot + slot * 0.2, height() - h, slot * 0.6, h), 3, 3);
    }
  }

 private:
  Look look_;
  std::vector<int> heights_;
};

// The menus have no entries, as only their titles in the bar are meant to show.
QMenuBar* menuBar(const Look& look, QWidget* parent) {
  auto* menus = new QMenuBar(parent);
  menus->setFont(look.ui());
  for (const char* name : {"File", "Edit", "View", "Reports", "Window", "Help"})
    menus->addMenu(name);
  markPanel(menus, Panel::toolbar);
  return menus;
}

QWidget* tile(const Look& look, Rng& rng, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setStyleSheet(
      QString("QFrame { background: %1; border: 1px solid %2; border-radius: 10px; }")
          .arg(look.base().name(), look.line().name()));
  auto* layout = column(box, 14, 4);
  // A QLabel is itself a QFrame, so the box's style rule would also give each label a border and a
  // ground. This clears both.
  auto transparent = [](QLabel* label) {
    label->setStyleSheet("border: none; background: transparent;");
    return label;
  };
  layout->addWidget(transparent(makeLabel(Words::phrase(rng, 2), look.ui(-1), look.dim(), box)));
  QString figure;
  switch (rng.below(3)) {
    case 0: figure = QString::number(rng.between(100, 99999)); break;
    case 1: figure = Words::money(rng); break;
    // The whole part and the tenth are drawn separately, so 42 and 7 become "42.7%"; the last
    // percent sign is literal.
    default: figure = QString("%1.%2%").arg(rng.between(0, 99)).arg(rng.below(10)); break;
  }
  layout->addWidget(transparent(makeLabel(figure, look.ui(12, QFont::DemiBold), look.text(), box)));
  // One draw decides both the sign and the colour, so a green figure has a plus and a red one a
  // minus.
  const bool up = rng.chance(60);
  layout->addWidget(transparent(
      makeLabel(QString("%1%2% since last week").arg(up ? "+" : "-").arg(rng.between(1, 40)),
                look.ui(-2), up ? QColor(0x2e, 0x9d, 0x5a) : QColor(0xd0, 0x3b, 0x3b), box)));
  return box;
}

// Stacks the menu bar, a grid of four columns and the toast row. The grid has one tile per column
// on top; below, the chart takes three columns and the activity list the fourth.
std::unique_ptr<QWidget> dashboard(Rng& rng, bool dark, QSize size) {
  const Look look = chooseLook(rng, dark, 12, 14);
  auto* content = new QWidget;
  auto* layout = column(content, 0, 0);
  layout->addWidget(menuBar(look, content));
  auto* body = new QWidget(content);
  markPanel(body, Panel::main);
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(18, 18, 18, 18);
  grid->setSpacing(14);
  for (int i = 0; i < 4; ++i) grid->addWidget(tile(look, rng, body), 0, i);
  auto* chartBox = new QWidget(body);
  auto* chartColumn = column(chartBox, 0, 8);
  chartColumn->addWidget(makeLabel(Words::phrase(rng, 2) + " per day", look.ui(1, QFont::DemiBold),
                                   look.text(), chartBox));
  chartColumn->addWidget(new BarChart(look, rng, chartBox), 1);
  // The arguments are row 1, column 0, one row high and three columns wide, leaving column 3 to
  // the activity list.
  grid->addWidget(chartBox, 1, 0, 1, 3);
  auto* activity = new QWidget(body);
  markPanel(activity, Panel::detail);
  auto* activityColumn = column(activity, 0, 6);
  activityColumn->addWidget(
      makeLabel("Recent activity", look.ui(1, QFont::DemiBold), look.text(), activity));
  for (int i = 0; i < 6; ++i) {
    activityColumn->addWidget(
        makeLabel(Words::fullName(rng) + " " + Words::verb(rng) + " " + Words::noun(rng),
                  look.ui(-1), look.text(), activity));
    activityColumn->addWidget(
        makeLabel(Words::time(rng) + " · " + Words::place(rng), look.ui(-3), look.dim(), activity));
  }
  activityColumn->addStretch(1);
  grid->addWidget(activity, 1, 3);
  // Spare height goes to the chart row, so the tiles above stay as high as their text needs.
  grid->setRowStretch(1, 1);
  layout->addWidget(body, 1);
  auto* toastRow = new QWidget(content);
  auto* toastLayout = row(toastRow, 12, 0);
  // This stretch and the one after the toast share the free width and so centre it.
  toastLayout->addStretch(1);
  auto* toast =
      makeBadge("Report “" + Words::phrase(rng, 2) + "” exported", look.ui(0, QFont::Medium),
                QColor(0x26, 0x27, 0x2b), QColor(0xf4, 0xf4, 0xf2), toastRow);
  // Enlarges the badge's padding by editing its style sheet as text. It depends on the exact
  // wording set by makeBadge(): if that changes, nothing is replaced and the toast keeps the small
  // padding.
  toast->setStyleSheet(toast->styleSheet().replace("padding: 1px 7px", "padding: 9px 16px"));
  toastLayout->addWidget(toast);
  toastLayout->addStretch(1);
  markPanel(toastRow, Panel::footer);
  layout->addWidget(toastRow);
  return decoratedWindow(look, Words::product(rng) + " Analytics", size, content);
}

// Weekday names fill row 0 of the grid, so the day boxes start at row 1. Each box is added whether
// or not it has a number, which keeps the grid complete.
std::unique_ptr<QWidget> calendar(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 11, 13);
  auto* content = new QWidget;
  markPanel(content, Panel::main);
  auto* layout = column(content, 14, 8);
  auto* head = new QWidget(content);
  auto* headRow = row(head, 0, 8);
  static constexpr std::array months{"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
  // The draw of 0 to 11 indexes `months` directly, so it has to match the length of that array.
  headRow->addWidget(
      makeLabel(QString("%1 %2").arg(months[rng.below(12)]).arg(rng.between(2024, 2031)),
                look.ui(6, QFont::DemiBold), look.text(), head));
  headRow->addStretch(1);
  headRow->addWidget(makeButton("Today", look, ButtonForm::outlined, head));
  headRow->addWidget(makeButton("Month", look, ButtonForm::accent, head));
  layout->addWidget(head);
  auto* month = new QWidget(content);
  auto* grid = new QGridLayout(month);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);
  const QStringList days{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  for (int d = 0; d < 7; ++d)
    grid->addWidget(makeLabel(days[d], look.ui(-1, QFont::DemiBold), look.dim(), month), 0, d);
  // The column of day 1, where 0 is Monday. With 2, cells 0 and 1 compute days -1 and 0 and stay
  // blank, cell 2 is day 1 and cell 31 is day 30.
  const int first = rng.below(7);
  for (int cell = 0; cell < 35; ++cell) {
    const int day = cell - first + 1;
    auto* box = filledArea(look.base(), month);
    auto* boxColumn = column(box, 5, 3);
    if (day >= 1 && day <= 30) {
      boxColumn->addWidget(makeLabel(QString::number(day), look.ui(), look.text(), box));
      if (rng.chance(35)) {
        // The chip's ground is drawn first because textOn() derives the text colour from it.
        const QColor ground = accentColour(rng);
        boxColumn->addWidget(
            makeBadge(Words::time(rng) + " " + Words::capitalised(Words::noun(rng)),
                      look.ui(-2, QFont::Medium), ground, textOn(ground), box));
      }
    }
    // Holds the number and chip at the top of the box, whatever its height.
    boxColumn->addStretch(1);
    // Cell 16 lands in row 3, column 2: 16 / 7 is 2, plus 1 for the weekday row, with remainder 2.
    grid->addWidget(box, 1 + cell / 7, cell % 7);
  }
  layout->addWidget(month, 1);
  return decoratedWindow(look, "Calendar", QSize(rng.between(980, 1100), rng.between(680, 760)),
                         content);
}

}  // namespace

// Nothing is built here. Each entry holds a name, tags, scales and a function that makes the
// window when called, so the window size is drawn from the Rng given at that time, ahead of the
// content's own draws.
void addDashboardScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"dashboard_light", {"ui", "colored"}, {1, 2}, [](Rng& rng) {
                      return dashboard(rng, false,
                                       QSize(rng.between(1100, 1240), rng.between(700, 780)));
                    }});
  scenes.push_back({"dashboard_dark", {"ui", "colored", "dark"}, {1}, [](Rng& rng) {
                      return dashboard(rng, true,
                                       QSize(rng.between(1100, 1240), rng.between(700, 780)));
                    }});
  // The size is fixed rather than drawn, because 1440 x 900 points at scale 2 fill a screen of
  // 2880 x 1800 pixels.
  scenes.push_back({"dashboard_fullscreen_dark", {"ui", "colored", "dark"}, {2}, [](Rng& rng) {
                      return dashboard(rng, true, QSize(1440, 900));
                    }});
  scenes.push_back({"calendar_light", {"ui", "colored", "small"}, {1, 2}, [](Rng& rng) {
                      return calendar(rng, false);
                    }});
  scenes.push_back({"calendar_dark", {"ui", "colored", "dark", "small"}, {1}, [](Rng& rng) {
                      return calendar(rng, true);
                    }});
}
