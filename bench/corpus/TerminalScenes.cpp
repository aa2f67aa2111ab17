// Terminals, light and dark: a shell session with a coloured prompt, a maximised terminal of
// 68 lines on a 1920 x 1080 screen, and a terminal window larger than the screen
// (2454 x 1444 px) full of long log lines.
#include <QTextCursor>

#include "CodeText.h"
#include "CodeView.h"
#include "Scene.h"
#include "WindowKit.h"

namespace {

// The view's background and text, and the two colours that pick out the parts of the prompt.
struct TerminalColours {
  QColor ground, text, user, path;
};

TerminalColours terminalColours(bool dark) {
  if (dark)
    return {QColor(0x16, 0x18, 0x1c), QColor(0xd8, 0xdb, 0xe0), QColor(0x8a, 0xe2, 0x34),
            QColor(0x72, 0x9f, 0xcf)};
  return {QColor(0xfb, 0xfb, 0xf8), QColor(0x24, 0x24, 0x28), QColor(0x1d, 0x7a, 0x1d),
          QColor(0x1f, 0x4f, 0xb0)};
}

// Writes the session into the view: the prompt's user and path in their colours.
void writeSession(CodeView* view, const QStringList& lines, const QString& prompt,
                  const TerminalColours& colours) {
  // Lines that begin with the full prompt are written in four pieces; the others go in as they
  // are. The prompt must have the form "user@host:path$ ", because the pieces are cut by the
  // position of the colon and the two characters at the end.
  QTextCursor cursor(view->document());
  QTextCharFormat plain;
  plain.setForeground(colours.text);
  QTextCharFormat user = plain;
  user.setForeground(colours.user);
  user.setFontWeight(QFont::Bold);
  QTextCharFormat path = plain;
  path.setForeground(colours.path);
  path.setFontWeight(QFont::Bold);
  const int at = static_cast<int>(prompt.indexOf(':'));
  for (int i = 0; i < lines.size(); ++i) {
    // A new block goes before every line but the first, so no empty line is left at the end.
    if (i) cursor.insertBlock();
    const QString& line = lines[i];
    if (line.startsWith(prompt) && at > 0) {
      cursor.insertText(prompt.left(at), user);
      cursor.insertText(":", plain);
      // For "user@oak-3:~/docs$ " the colon is at 10 and the length is 19, so six characters from
      // position 11 give "~/docs". The next piece starts at 17 and holds "$ " and the command.
      cursor.insertText(prompt.mid(at + 1, prompt.size() - at - 3), path);
      cursor.insertText(line.mid(prompt.size() - 2), plain);
    } else {
      cursor.insertText(line, plain);
    }
  }
}

// The view is returned without a parent; each caller passes it to decoratedWindow. Wrapping is
// used only for the oversized log.
CodeView* terminalView(const Look& look, const TerminalColours& colours, bool wrap) {
  auto* view = new CodeView(look, false);
  QPalette palette = look.palette();
  palette.setColor(QPalette::Base, colours.ground);
  palette.setColor(QPalette::Text, colours.text);
  view->setPalette(palette);
  view->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  markPanel(view, Panel::main);
  return view;
}

// The window comes before the session, since the number and width of the lines are read from the
// placed view.
std::unique_ptr<QWidget> terminal(Rng& rng, bool dark, QSize size) {
  const Look look = chooseLook(rng, dark, 12, 15);
  const TerminalColours colours = terminalColours(dark);
  const QString host = Words::noun(rng) + "-" + QString::number(rng.between(1, 9));
  const QString user = Words::givenName(rng).toLower();
  const QString prompt = user + "@" + host + ":~/" + Words::noun(rng) + "$ ";
  auto* view = terminalView(look, colours, false);
  auto window = decoratedWindow(look, user + "@" + host + ": ~", size, view);
  writeSession(view,
               CodeText::sessionLines(rng, prompt, view->visibleLines(), view->visibleColumns()),
               prompt, colours);
  return window;
}

// The window fills a 1920 x 1080 screen; the font is the largest that shows 68 lines.
std::unique_ptr<QWidget> maximisedTerminal(Rng& rng, bool dark) {
  Look look = chooseLook(rng, dark, 12, 15);
  const TerminalColours colours = terminalColours(dark);
  const QString host = Words::noun(rng);
  const QString user = Words::givenName(rng).toLower();
  const QString prompt = user + "@" + host + ":~/" + Words::noun(rng) + "$ ";
  // Tries 16 px first and goes down one pixel at a time, with a new view and window for each size.
  // The names are drawn before the loop, so rejected sizes use up no random numbers.
  for (look.monoPixels = 16; look.monoPixels > 9; --look.monoPixels) {
    auto* view = terminalView(look, colours, false);
    auto window = decoratedWindow(look, user + "@" + host + ": ~", QSize(1920, 1080), view);
    // At 10 px the second condition fails, so that size is accepted even with fewer than 68 lines.
    // A rejected window is destroyed with its pointer.
    if (view->visibleLines() < 68 && look.monoPixels > 10) continue;
    writeSession(view, CodeText::sessionLines(rng, prompt, 68, view->visibleColumns()), prompt,
                 colours);
    return window;
  }
  return nullptr;
}

std::unique_ptr<QWidget> oversizedTerminal(Rng& rng, bool dark) {
  const Look look = chooseLook(rng, dark, 12, 14);
  const TerminalColours colours = terminalColours(dark);
  auto* view = terminalView(look, colours, true);
  auto window =
      decoratedWindow(look, "journal — " + Words::noun(rng) + ".service", QSize(2454, 1444), view);
  // Must be read after the window is built, as the lengths of the log lines depend on it.
  const int columns = view->visibleColumns();
  QTextCursor cursor(view->document());
  QTextCharFormat plain;
  plain.setForeground(colours.text);
  // With 240 columns the last two arguments are 160 and 236, both below the view's width.
  // Multiplying before dividing keeps the integer result from becoming zero.
  const QStringList lines =
      CodeText::logLines(rng, view->visibleLines(), columns * 2 / 3, columns - 4);
  // Each newline in the joined text starts a new block, so one call inserts the whole log in a
  // single format.
  cursor.insertText(lines.join('\n'), plain);
  return window;
}

}  // namespace

// The window size is drawn inside the builder, before the look is chosen, so it comes from the
// scene's own generator. The maximised and oversized scenes have fixed sizes and are grabbed at
// ratio 1 only.
void addTerminalScenes(std::vector<Scene>& scenes) {
  scenes.push_back({"terminal_dark_a", {"code", "mono", "terminal", "dark"}, {1, 2}, [](Rng& rng) {
                      return terminal(rng, true,
                                      QSize(rng.between(860, 1000), rng.between(560, 640)));
                    }});
  scenes.push_back({"terminal_light_a", {"code", "mono", "terminal"}, {1, 2}, [](Rng& rng) {
                      return terminal(rng, false,
                                      QSize(rng.between(860, 1000), rng.between(560, 640)));
                    }});
  // A smaller window than the "a" scenes, so the session has fewer and shorter lines.
  scenes.push_back({"terminal_dark_b", {"code", "mono", "terminal", "dark"}, {1}, [](Rng& rng) {
                      return terminal(rng, true,
                                      QSize(rng.between(700, 800), rng.between(420, 480)));
                    }});
  scenes.push_back(
      {"terminal_68_lines_dark", {"code", "mono", "terminal", "dark", "long"}, {1}, [](Rng& rng) {
         return maximisedTerminal(rng, true);
       }});
  scenes.push_back(
      {"terminal_68_lines_light", {"code", "mono", "terminal", "long"}, {1}, [](Rng& rng) {
         return maximisedTerminal(rng, false);
       }});
  scenes.push_back(
      {"terminal_oversized_dark", {"code", "mono", "terminal", "dark", "long"}, {1}, [](Rng& rng) {
         return oversizedTerminal(rng, true);
       }});
}
