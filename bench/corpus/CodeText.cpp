/*
 * Makes up source files, terminal sessions and service logs as lists of lines, with every random
 * choice drawn from the Rng passed in. A draw that is added, removed or moved therefore changes
 * the text after it. Source files and sessions grow by whole blocks, a function or a command with
 * its output; block lines that are too wide are left out and the tail is cut to the line count.
 * Log lines are instead filled up to a drawn width and cut there.
 */
#include "CodeText.h"

#include <array>

namespace CodeText {

namespace {

QString indent(int level) {
  return QString(level * 4, QLatin1Char(' '));
}

// Returns only the text between the parentheses; a drawn count of 0 gives an empty string, so the
// caller prints `name()`. C++ and Rust also draw a type per argument and so use up more of the
// random sequence than Python.
QString argumentList(Rng& rng, Language language) {
  QStringList arguments;
  for (int i = 0, n = rng.between(0, 3); i < n; ++i) {
    const QString name = Words::identifier(rng);
    switch (language) {
      case Language::cpp: arguments << "const " + Words::typeName(rng) + "& " + name; break;
      case Language::python: arguments << name; break;
      case Language::rust: arguments << name + ": &" + Words::typeName(rng); break;
    }
  }
  return arguments.join(", ");
}

// The target and the call are drawn before the switch, even for forms that don't print them. Width
// is not checked here; sourceFile() drops what is too long.
QString statement(Rng& rng, Language language, int level) {
  const QString target = Words::identifier(rng);
  const QString call = Words::identifier(rng) + "(" + Words::identifier(rng) + ")";
  const QString end = language == Language::python ? "" : ";";
  switch (rng.below(6)) {
    case 0:
      return indent(level) +
             (language == Language::cpp    ? "auto "
              : language == Language::rust ? "let "
                                           : "") +
             target + " = " + call + end;
    case 1:
      return indent(level) + (language == Language::python ? "# " : "// ") +
             Words::sentence(rng, 6);
    case 2:
      return indent(level) + target + "." + Words::verb(rng).chopped(1) + "(" +
             QString::number(rng.between(0, 4096)) + ")" + end;
    case 3:
      return indent(level) + (language == Language::python ? "return " : "return ") + target + end;
    case 4:
      // Each opening brings its own parenthesis, `println!(` included, so one closing `)` serves
      // all three languages. chopped(1) removes the sentence's last character so that ": {}" can
      // follow directly.
      return indent(level) +
             (language == Language::rust  ? "println!("
              : language == Language::cpp ? "log("
                                          : "print(") +
             "\"" + Words::sentence(rng, 4).chopped(1).toLower() + ": {}\", " + target + ")" + end;
    default:
      return indent(level) + target + (language == Language::python ? " += " : " += ") +
             QString::number(rng.between(1, 64)) + end;
  }
}

// Ends with a blank line that separates it from the next function. Python shows structure by
// indentation alone, so `block` turns off the closing braces there.
QStringList function(Rng& rng, Language language) {
  QStringList lines;
  const QString name = Words::identifier(rng);
  const QString arguments = argumentList(rng, language);
  const bool block = language != Language::python;
  switch (language) {
    case Language::cpp: lines << Words::typeName(rng) + " " + name + "(" + arguments + ") {"; break;
    case Language::python: lines << "def " + name + "(" + arguments + "):"; break;
    case Language::rust:
      lines << "pub fn " + name + "(" + arguments + ") -> " + Words::typeName(rng) + " {";
      break;
  }
  for (int i = 0, n = rng.between(2, 6); i < n; ++i) {
    // About one statement in five gets a condition around it. Its single body line sits at level
    // 2, which is 8 spaces.
    if (rng.chance(20)) {
      const QString condition = Words::identifier(rng) +
                                (rng.chance(50) ? " > " + QString::number(rng.between(0, 99)) : "");
      lines << indent(1) + (language == Language::python ? "if " + condition + ":"
                                                         : "if (" + condition + ") {");
      lines << statement(rng, language, 2);
      if (block) lines << indent(1) + "}";
    } else {
      lines << statement(rng, language, 1);
    }
  }
  if (block) lines << "}";
  lines << "";
  return lines;
}

}  // namespace

QStringList sourceFile(Rng& rng, Language language, int count, int columns) {
  QStringList lines;
  switch (language) {
    case Language::cpp:
      lines << "#include \"" + Words::typeName(rng) + ".h\""
            << "#include <vector>"
            << ""
            << "namespace " + Words::noun(rng) + " {"
            << "";
      break;
    case Language::python:
      lines << "import " + Words::noun(rng)
            << "from " + Words::noun(rng) + " import " + Words::typeName(rng) << "";
      break;
    case Language::rust:
      lines << "use std::collections::HashMap;"
            << "use crate::" + Words::noun(rng) + "::" + Words::typeName(rng) + ";"
            << "";
      break;
  }
  // Surplus lines are removed from the end, possibly in the middle of a function: 37 lines of 40
  // plus a function of 8 make 45, and 5 go. The loop ends because the blank line closing each
  // function fits any width.
  while (lines.size() < count) {
    for (const QString& line : function(rng, language)) {
      if (line.size() <= columns) lines << line;
    }
  }
  while (lines.size() > count) lines.removeLast();
  return lines;
}

// Ends with a bare prompt, as if waiting for input: a `count` of 24 gives 23 lines and the prompt.
// `count` must be at least 1, and `columns` wide enough for some of the generated lines, or the
// loop makes no progress.
QStringList sessionLines(Rng& rng, const QString& prompt, int count, int columns) {
  QStringList lines;
  while (lines.size() < count) {
    QStringList block;
    switch (rng.below(6)) {
      case 0: {
        block << prompt + "ls -l " + Words::noun(rng) + "s";
        for (int i = 0, n = rng.between(3, 8); i < n; ++i) {
          block << QString("-rw-r--r-- 1 %1 staff %2 %3 %4")
                       .arg(Words::givenName(rng).toLower())
                       .arg(rng.between(100, 99999), 6)
                       .arg(Words::date(rng).section(' ', 0, 1))
                       .arg(Words::fileName(rng));
        }
        break;
      }
      case 1: {
        block << prompt + "git log --oneline -" + QString::number(rng.between(3, 6));
        for (int i = 0, n = rng.between(3, 6); i < n; ++i) {
          // Both bounds have seven hexadecimal digits, so each hash is seven characters long
          // without padding.
          block << QString::number(rng.between(0x1000000, 0xfffffff), 16) + " " +
                       Words::sentence(rng, 6).chopped(1);
        }
        break;
      }
      case 2: {
        block << prompt + "make -j4 " + Words::noun(rng);
        for (int i = 0, n = rng.between(3, 7); i < n; ++i) {
          // `n` is both the loop bound and the printed total, so the last step reads like [5/5].
          block << QString("[%1/%2] Building CXX object %3/%4.o")
                       .arg(i + 1)
                       .arg(n)
                       .arg(Words::noun(rng))
                       .arg(Words::fileName(rng));
        }
        if (rng.chance(40)) block << "error: " + Words::sentence(rng, 7).chopped(1).toLower();
        break;
      }
      case 3: {
        block << prompt + "ps aux | grep " + Words::noun(rng);
        for (int i = 0, n = rng.between(2, 5); i < n; ++i) {
          block << QString("%1 %2 %3.%4 %5 ? Ss %6 /usr/bin/%7 --%8")
                       .arg(Words::givenName(rng).toLower(), -8)
                       .arg(rng.between(300, 60000), 6)
                       .arg(rng.between(0, 40))
                       .arg(rng.below(10))
                       .arg(rng.between(1000, 900000), 7)
                       .arg(Words::time(rng))
                       .arg(Words::noun(rng))
                       .arg(Words::adjective(rng));
        }
        break;
      }
      case 4: {
        block << prompt + "cat " + Words::fileName(rng);
        for (int i = 0, n = rng.between(2, 6); i < n; ++i)
          block << Words::sentence(rng, rng.between(5, 12));
        break;
      }
      default: {
        block << prompt + "df -h";
        block << "Filesystem Size Used Avail Use% Mounted on";
        for (int i = 0, n = rng.between(2, 4); i < n; ++i) {
          // `used` is drawn from 1 to `size`, so the free space can't go negative. A size of 200
          // with 50 used shows 150G available and 25%.
          const int size = rng.between(20, 900);
          const int used = rng.between(1, size);
          block << QString("/dev/sd%1%2 %3G %4G %5G %6% /%7")
                       .arg(QChar('a' + rng.below(4)))
                       .arg(rng.between(1, 4))
                       .arg(size)
                       .arg(used)
                       .arg(size - used)
                       .arg(used * 100 / size)
                       .arg(Words::noun(rng));
        }
        break;
      }
    }
    for (const QString& line : block) {
      if (line.size() <= columns) lines << line;
    }
  }
  while (lines.size() > count - 1) lines.removeLast();
  lines << prompt;
  return lines;
}

QStringList logLines(Rng& rng, int count, int minColumns, int maxColumns) {
  // Repeating INFO sets the odds: three entries of six make about half the lines INFO.
  static constexpr std::array levels{"INFO", "INFO", "INFO", "WARN", "DEBUG", "ERROR"};
  QStringList lines;
  for (int i = 0; i < count; ++i) {
    const int target = rng.between(minColumns, maxColumns);
    // Numbers are padded with zeros, so month 3 prints as 03 and millisecond 7 as 007. Days stop
    // at 28 to be valid in any month, and width -5 pads the level on the right so that the
    // bracketed names line up.
    QString line = QString("2031-%1-%2T%3:%4.%5Z %6 [%7] ")
                       .arg(rng.between(1, 12), 2, 10, QLatin1Char('0'))
                       .arg(rng.between(1, 28), 2, 10, QLatin1Char('0'))
                       .arg(Words::time(rng))
                       .arg(rng.below(60), 2, 10, QLatin1Char('0'))
                       .arg(rng.below(1000), 3, 10, QLatin1Char('0'))
                       .arg(levels[rng.below(static_cast<int>(levels.size()))], -5)
                       .arg(Words::noun(rng));
    while (line.size() < target) {
      switch (rng.below(3)) {
        case 0:
          line += Words::identifier(rng) + "=" + QString::number(rng.between(0, 99999)) + " ";
          break;
        case 1: line += "path=/srv/" + Words::noun(rng) + "/" + Words::fileName(rng) + " "; break;
        default: line += Words::sentence(rng, 5) + " "; break;
      }
    }
    // The loop above usually overshoots, so the cut can land inside a word; trimmed() then drops a
    // space left at the end.
    lines << line.left(target).trimmed();
  }
  return lines;
}

}  // namespace CodeText
