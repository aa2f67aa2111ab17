#pragma once

#include <QString>
#include <QStringList>

#include "Words.h"

// Invented source code and terminal sessions, line by line, no line wider than `columns`.
namespace CodeText {

enum class Language { cpp, python, rust };

QStringList sourceFile(Rng& rng, Language language, int lines, int columns);
QStringList sessionLines(Rng& rng, const QString& prompt, int lines, int columns);
// Log lines of a long-running service, `minColumns` to `maxColumns` characters each.
QStringList logLines(Rng& rng, int lines, int minColumns, int maxColumns);

}  // namespace CodeText
