// Long prose: a document reader with a heading, a byline and many wrapped paragraphs, in a
// serif or sans face, on white, sepia or dark grounds.
#include <QTextBrowser>

#include "Scene.h"
#include "WindowKit.h"

namespace {

// dark takes precedence: when it is set, sepia has no effect on any colour.
std::unique_ptr<QWidget> reader(Rng& rng, bool dark, bool sepia, bool serif) {
  Look look = chooseLook(rng, dark, 14, 16);
  // Replaces the family that chooseLook already picked, while the sizes and accent from that look
  // stay. The extra draw happens only for serif scenes.
  if (serif) look.uiFamily = rng.chance(50) ? "DejaVu Serif" : "Liberation Serif";
  auto* content = filledArea(dark    ? QColor(0x1e, 0x1e, 0x20)
                             : sepia ? QColor(0xf6, 0xef, 0xe0)
                                     : Qt::white);
  markPanel(content, Panel::main);
  auto* layout = column(content, 0, 0);
  auto* page = new QTextBrowser(content);
  page->setFrameShape(QFrame::NoFrame);
  // Text beyond the bottom edge is simply cut off, with no scroll bar beside the page.
  page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  page->setFont(look.ui());
  QPalette palette = look.palette();
  // Repeats the three grounds of the surrounding area, so no edge shows between it and the page.
  // Change both places together.
  palette.setColor(QPalette::Base, dark    ? QColor(0x1e, 0x1e, 0x20)
                                   : sepia ? QColor(0xf6, 0xef, 0xe0)
                                           : QColor(Qt::white));
  palette.setColor(QPalette::Text, dark    ? QColor(0xdc, 0xdc, 0xd8)
                                   : sepia ? QColor(0x3b, 0x2f, 0x22)
                                           : QColor(0x20, 0x20, 0x22));
  page->setPalette(palette);
  page->document()->setDocumentMargin(rng.between(40, 70));
  // The generated text is escaped before the tags are added, so a character such as & or < in it
  // cannot be read as markup.
  QString html = "<h1>" + Words::phrase(rng, 3).toHtmlEscaped() + "</h1><p><i>" +
                 ("By " + Words::fullName(rng) + " · " + Words::date(rng)).toHtmlEscaped() +
                 "</i></p>";
  for (int i = 0; i < 14; ++i) {
    // Puts a second heading before the sixth of the 14 paragraphs.
    if (i == 5) html += "<h2>" + Words::phrase(rng, 2).toHtmlEscaped() + "</h2>";
    html += "<p>" + Words::paragraph(rng, rng.between(3, 5)).toHtmlEscaped() + "</p>";
  }
  // Has to come before setHtml, because a default style sheet applies only to HTML set after it.
  page->document()->setDefaultStyleSheet("p { margin-bottom: 10px; line-height: 130%; }");
  page->setHtml(html);
  layout->addWidget(page);
  return decoratedWindow(look, Words::phrase(rng, 2) + " — Reader",
                         QSize(rng.between(1000, 1240), rng.between(900, 1080)), content);
}

}  // namespace

// The flags in each call are dark, sepia and serif, in that order; the scene names spell out the
// same choice.
void addProseScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"prose_light_serif", {"doc", "long"}, {1, 2}, [](Rng& rng) {
                      return reader(rng, false, false, true);
                    }});
  scenes.push_back({"prose_sepia_sans", {"doc", "long"}, {1}, [](Rng& rng) {
                      return reader(rng, false, true, false);
                    }});
  scenes.push_back({"prose_dark_sans", {"doc", "long", "dark"}, {1}, [](Rng& rng) {
                      return reader(rng, true, false, false);
                    }});
}
