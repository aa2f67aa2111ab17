// Coloured strips where assistants most need the text: a white-on-red warning banner and
// other coloured banners above a document, count badges in a sidebar, and a coloured status
// bar with several fields.
#include <QTextBrowser>
#include <array>

#include "Scene.h"
#include "WindowKit.h"

namespace {

// A ground with a text colour to be read on it and the word that opens a banner. Badges use the
// two colours and ignore the word.
struct BannerColours {
  QColor ground;
  QColor text;
  const char* word;
};

// Built once, on the first call, and shared by badges and banners. Order and length matter: entry
// 0 is the red of the root warning, and the callers' index limits, below(5) and between(..., 4),
// are written for five entries.
const std::array<BannerColours, 5>& bannerColours() {
  static const std::array<BannerColours, 5> colours{{
      {QColor(0xc6, 0x28, 0x28), Qt::white, "Warning:"},
      {QColor(0x1c, 0x5f, 0xc9), Qt::white, "Note:"},
      {QColor(0xf5, 0xc5, 0x42), QColor(0x2a, 0x22, 0x05), "Heads up:"},
      {QColor(0x1f, 0x7a, 0x4a), Qt::white, "Done:"},
      {QColor(0x5b, 0x36, 0xb5), QColor(0xf4, 0xee, 0xff), "New:"},
  }};
  return colours;
}

// Builds a column of short labels, some with a count badge at the right edge. In a dark look the
// ground is a shade darker than the window, so the sidebar stands apart; in a light look the two
// are the same.
QWidget* badgeSidebar(const Look& look, Rng& rng, QWidget* parent) {
  auto* side = filledArea(look.dark ? look.window().darker(115) : look.window(), parent);
  markPanel(side, Panel::sidebar);
  side->setFixedWidth(rng.between(200, 240));
  auto* layout = column(side, 12, 6);
  layout->addWidget(
      makeLabel(Words::phrase(rng, 1).toUpper(), look.ui(-2, QFont::DemiBold), look.dim()));
  for (int i = 0, n = rng.between(6, 9); i < n; ++i) {
    auto* line = new QWidget(side);
    auto* lineRow = row(line, 0, 6);
    lineRow->setContentsMargins(4, 3, 4, 3);
    lineRow->addWidget(
        makeLabel(Words::phrase(rng, rng.between(1, 2)), look.ui(), look.text(), line));
    // The stretch takes the free width, which pushes a badge to the right edge.
    lineRow->addStretch(1);
    if (rng.chance(55)) {
      // The colours are drawn before it is known whether the badge is plain, so both kinds take
      // equally many numbers from rng. Moving the draw into one branch would change everything
      // generated after it.
      const auto& colours = bannerColours()[static_cast<std::size_t>(rng.below(5))];
      const bool plain = rng.chance(30);
      lineRow->addWidget(makeBadge(
          QString::number(rng.between(1, 240)), look.ui(-2, QFont::DemiBold),
          plain ? look.line() : colours.ground, plain ? look.text() : colours.text, line));
    }
    layout->addWidget(line);
  }
  // Takes the height left over, so the rows stay packed at the top.
  layout->addStretch(1);
  return side;
}

// Stacks the middle part over a status strip; the middle holds the sidebar, a line and the main
// panel with banners above the document. All content is drawn from rng in the order of the calls,
// so reordering them changes the scene.
std::unique_ptr<QWidget> bannerWindow(Rng& rng, bool dark, bool rootWarning) {
  const Look look = chooseLook(rng, dark, 12, 15);
  auto* content = new QWidget;
  auto* outer = column(content, 0, 0);
  auto* middle = new QWidget(content);
  auto* layout = row(middle, 0, 0);
  layout->addWidget(badgeSidebar(look, rng, middle));
  layout->addWidget(separator(look, Qt::Vertical, middle));

  auto* main = new QWidget(middle);
  markPanel(main, Panel::main);
  auto* mainColumn = column(main, 0, 0);
  // The height follows the font: 12 pixel text gives strips of 32 pixels, 15 pixel text 35.
  const int bannerHeight = look.uiPixels + 20;
  // A fixed sentence, not a generated one, so this text is the same in each scene that asks for
  // it.
  if (rootWarning) {
    mainColumn->addWidget(makeStrip(
        {"Warning: you are using the root account. You may harm your system."},
        look.ui(0, QFont::Medium), bannerColours()[0].ground, Qt::white, bannerHeight, main));
  }
  for (int i = 0, n = rng.between(1, 2); i < n; ++i) {
    // With the root warning shown the choice starts at entry 1, so no second red banner appears
    // under it. The draws are independent, so two banners may still share a colour.
    const auto& colours =
        bannerColours()[static_cast<std::size_t>(rng.between(rootWarning ? 1 : 0, 4))];
    mainColumn->addWidget(
        makeStrip({QString(colours.word) + " " + Words::sentence(rng, rng.between(6, 11)),
                   Words::capitalised(Words::verb(rng)).chopped(1)},
                  look.ui(), colours.ground, colours.text, bannerHeight, main));
  }
  auto* document = new QTextBrowser(main);
  document->setFrameShape(QFrame::NoFrame);
  document->setFont(look.ui(1));
  // Six paragraphs can be taller than the view. With the scroll bar off, the text simply ends at
  // the lower edge and no bar takes up width.
  document->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  document->document()->setDocumentMargin(22);
  QString text = Words::phrase(rng, 3) + "\n\n";
  for (int i = 0; i < 6; ++i) text += Words::paragraph(rng, rng.between(2, 4)) + "\n\n";
  document->setPlainText(text);
  // Stretch 1 gives the document the height that the banners leave.
  mainColumn->addWidget(document, 1);
  layout->addWidget(main, 1);
  outer->addWidget(middle, 1);

  // A child of content and not of middle, so the strip runs under the sidebar as well. Its text
  // colour is derived from the accent, which differs between looks.
  auto* status =
      makeStrip({Words::capitalised(Words::adjective(rng)) + "-" + Words::noun(rng),
                 QString("Ln %1, Col %2").arg(rng.between(1, 400)).arg(rng.between(1, 80)), "UTF-8",
                 QString("%1 problems").arg(rng.between(0, 12))},
                look.ui(-1), look.accent, textOn(look.accent), look.uiPixels + 12, content);
  markPanel(status, Panel::footer);
  outer->addWidget(status);
  return decoratedWindow(look, Words::fileName(rng) + " — " + Words::product(rng),
                         QSize(rng.between(940, 1120), rng.between(620, 720)), content);
}

}  // namespace

// The four scenes are the combinations of bannerWindow's two flags: dark, then rootWarning. Name
// and tags are written by hand, so the "dark" tag has to agree with the first flag. The lambdas
// capture nothing and build a window only when called.
void addBannerScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"banner_root_warning_light", {"ui", "colored"}, {1, 2}, [](Rng& rng) {
                      return bannerWindow(rng, false, true);
                    }});
  scenes.push_back({"banner_root_warning_dark", {"ui", "colored", "dark"}, {1}, [](Rng& rng) {
                      return bannerWindow(rng, true, true);
                    }});
  scenes.push_back({"banners_light", {"ui", "colored"}, {1}, [](Rng& rng) {
                      return bannerWindow(rng, false, false);
                    }});
  scenes.push_back({"banners_dark", {"ui", "colored", "dark"}, {1, 2}, [](Rng& rng) {
                      return bannerWindow(rng, true, false);
                    }});
}
