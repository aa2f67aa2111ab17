#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <string_view>

// A small seeded generator (splitmix64): the same seed gives the same corpus on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A whole number in [0, bound).
  int below(int bound);
  // A whole number in [low, high].
  int between(int low, int high);
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(std::span<const T> items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

// Invented texts for the corpus, made from the word lists in Words.cpp.
namespace Words {

QString pick(Rng& rng, std::span<const std::string_view> list);
QString givenName(Rng& rng);
QString familyName(Rng& rng);
QString fullName(Rng& rng);
QString email(Rng& rng, const QString& name);
QString noun(Rng& rng);
QString adjective(Rng& rng);
QString verb(Rng& rng);
QString place(Rng& rng);
QString product(Rng& rng);
QString capitalised(const QString& word);
// "Adjective noun" or "Noun noun", capitalised: titles, folder names, settings.
QString phrase(Rng& rng, int words);
// A sentence of about `words` words with a capital and a full stop.
QString sentence(Rng& rng, int words);
// A paragraph of a few sentences.
QString paragraph(Rng& rng, int sentences);
QString time(Rng& rng);
QString date(Rng& rng);
QString money(Rng& rng);
QString fileName(Rng& rng);
QString identifier(Rng& rng);
QString typeName(Rng& rng);

// `count` different texts from `make` (fewer when it keeps repeating itself).
template <class Make>
QStringList distinct(int count, Make make) {
  QStringList texts;
  for (int tries = 0; texts.size() < count && tries < count * 20; ++tries) {
    const QString text = make();
    if (!texts.contains(text)) texts << text;
  }
  return texts;
}

}  // namespace Words
