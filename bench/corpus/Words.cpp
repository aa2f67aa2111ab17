/*
 * Makes up names, phrases, sentences and small data such as dates and file names by drawing from
 * fixed word lists. Every draw goes through the Rng the caller passes in and moves its state on,
 * so the text depends on the starting state and on the order of the calls. Adding, removing or
 * moving one draw, or changing the length of a list, can therefore change everything generated
 * after it. The small makers return single words, and phrase, sentence and paragraph build on
 * them.
 */
#include "Words.h"

#include <array>

// This is SplitMix64: the state advances by a fixed odd step and the result is a scrambled copy of
// it. A state of 0 is therefore as good as any other, and the state passes through all 64-bit
// values before it repeats. The arithmetic is unsigned, so it wraps round by definition.
std::uint64_t Rng::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Gives 0 to bound - 1, so below(60) ends at 59. A bound of 0 or less gives 0 without drawing,
// which leaves the state as it was. The remainder is taken unsigned, as a signed one could be
// negative.
int Rng::below(int bound) {
  return bound <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(bound));
}

// Both ends are included: between(7, 22) is 7 plus below(16). When high is less than low the
// result is low.
int Rng::between(int low, int high) {
  return low + below(high - low + 1);
}

namespace Words {

namespace {

using namespace std::string_view_literals;

// Names made up for this corpus.
constexpr std::array givenNames{
    "Maren"sv, "Tovik"sv,  "Ilsa"sv,    "Benno"sv,  "Carys"sv,  "Odran"sv,  "Petra"sv,
    "Lioro"sv, "Senna"sv,  "Jorvik"sv,  "Amela"sv,  "Daxter"sv, "Fenna"sv,  "Ruvan"sv,
    "Talia"sv, "Quinlo"sv, "Edda"sv,    "Soren"sv,  "Yanick"sv, "Wilma"sv,  "Hesper"sv,
    "Nadir"sv, "Oriel"sv,  "Caspian"sv, "Mirren"sv, "Ulla"sv,   "Kestor"sv, "Brisa"sv};
constexpr std::array familyNames{
    "Halvorsen"sv, "Quillon"sv,  "Marrow"sv,  "Esterby"sv,  "Dunmere"sv,  "Vasko"sv,
    "Penhallow"sv, "Rookwood"sv, "Tiberg"sv,  "Ashcombe"sv, "Lindqvar"sv, "Obuya"sv,
    "Carraway"sv,  "Fenwick"sv,  "Morvane"sv, "Szalai"sv,   "Brandt"sv,   "Okonkwo"sv,
    "Valtieri"sv,  "Nakamori"sv, "Heskey"sv,  "Duarte"sv,   "Whitlock"sv, "Ivarsson"sv};
// Kept in lower case, since nouns also stand inside sentences; capitalised() raises the first
// letter where one is needed.
constexpr std::array nouns{
    "account"sv,  "archive"sv,  "backup"sv,    "badge"sv,     "batch"sv,    "budget"sv,
    "cache"sv,    "calendar"sv, "channel"sv,   "client"sv,    "cluster"sv,  "comment"sv,
    "contract"sv, "courier"sv,  "dashboard"sv, "delivery"sv,  "device"sv,   "draft"sv,
    "estimate"sv, "export"sv,   "feature"sv,   "filter"sv,    "folder"sv,   "garden"sv,
    "harbour"sv,  "invoice"sv,  "journey"sv,   "kitchen"sv,   "ledger"sv,   "library"sv,
    "meeting"sv,  "message"sv,  "migration"sv, "module"sv,    "notebook"sv, "order"sv,
    "package"sv,  "payment"sv,  "pipeline"sv,  "planner"sv,   "portal"sv,   "printer"sv,
    "project"sv,  "query"sv,    "receipt"sv,   "record"sv,    "release"sv,  "report"sv,
    "request"sv,  "review"sv,   "schedule"sv,  "server"sv,    "session"sv,  "shipment"sv,
    "signal"sv,   "sketch"sv,   "snapshot"sv,  "storage"sv,   "summary"sv,  "supplier"sv,
    "survey"sv,   "task"sv,     "template"sv,  "ticket"sv,    "timeline"sv, "upload"sv,
    "vendor"sv,   "version"sv,  "voucher"sv,   "warehouse"sv, "window"sv,   "workshop"sv,
    "lantern"sv,  "orchard"sv,  "meadow"sv,    "quarry"sv,    "beacon"sv};
constexpr std::array adjectives{
    "active"sv, "amber"sv,   "annual"sv,  "brief"sv,  "careful"sv,  "clear"sv,  "coastal"sv,
    "daily"sv,  "direct"sv,  "early"sv,   "empty"sv,  "final"sv,    "formal"sv, "fresh"sv,
    "frozen"sv, "gentle"sv,  "hidden"sv,  "inner"sv,  "late"sv,     "local"sv,  "main"sv,
    "manual"sv, "minor"sv,   "monthly"sv, "narrow"sv, "northern"sv, "open"sv,   "pending"sv,
    "plain"sv,  "private"sv, "public"sv,  "quiet"sv,  "rapid"sv,    "recent"sv, "remote"sv,
    "shared"sv, "silent"sv,  "simple"sv,  "spare"sv,  "steady"sv,   "strict"sv, "urgent"sv,
    "weekly"sv, "wide"sv,    "yearly"sv,  "copper"sv, "velvet"sv,   "hollow"sv, "bright"sv};
// Each entry ends in "s" to agree with the singular nouns, and identifier() cuts that letter off.
// A new entry has to keep to this.
constexpr std::array verbs{
    "adds"sv,    "answers"sv, "builds"sv,  "checks"sv, "closes"sv,    "collects"sv, "copies"sv,
    "counts"sv,  "covers"sv,  "creates"sv, "delays"sv, "describes"sv, "draws"sv,    "follows"sv,
    "gathers"sv, "holds"sv,   "keeps"sv,   "leaves"sv, "lists"sv,     "marks"sv,    "moves"sv,
    "opens"sv,   "orders"sv,  "packs"sv,   "places"sv, "prints"sv,    "reads"sv,    "repairs"sv,
    "returns"sv, "sends"sv,   "shows"sv,   "sorts"sv,  "starts"sv,    "stores"sv,   "tracks"sv,
    "updates"sv, "waits"sv,   "watches"sv, "writes"sv, "carries"sv,   "measures"sv, "signs"sv};
constexpr std::array linkers{"and"sv,    "but"sv,   "while"sv, "because"sv,  "so"sv,   "after"sv,
                             "before"sv, "until"sv, "when"sv,  "although"sv, "since"sv};
constexpr std::array smallWords{"the"sv,  "a"sv,    "every"sv, "each"sv, "our"sv,  "their"sv,
                                "this"sv, "that"sv, "one"sv,   "no"sv,   "some"sv, "its"sv};
constexpr std::array prepositions{"in"sv,     "on"sv,     "for"sv,     "with"sv,   "from"sv,
                                  "into"sv,   "under"sv,  "through"sv, "near"sv,   "beside"sv,
                                  "across"sv, "behind"sv, "over"sv,    "without"sv};
constexpr std::array places{"Vellmouth"sv,   "Karsby"sv,     "Oldbrook"sv,    "Pellinor"sv,
                            "Strandvik"sv,   "Marrowgate"sv, "Tessaly"sv,     "Quenford"sv,
                            "Hollins Bay"sv, "Dunvary"sv,    "Ebbersley"sv,   "Lowmere"sv,
                            "North Ardle"sv, "Saltcombe"sv,  "Ivory Point"sv, "Greyhaven"sv};
constexpr std::array products{"Quillmark"sv,   "Tidewater"sv, "Brindle"sv,     "Larkspur"sv,
                              "Cobalt Desk"sv, "Nimbly"sv,    "Harbourline"sv, "Fernpost"sv,
                              "Ostwind"sv,     "Pinecrest"sv, "Slatebox"sv,    "Mossgrid"sv,
                              "Kettleworks"sv, "Driftnote"sv, "Emberly"sv,     "Wrenfield"sv};
constexpr std::array months{"Jan"sv, "Feb"sv, "Mar"sv, "Apr"sv, "May"sv, "Jun"sv,
                            "Jul"sv, "Aug"sv, "Sep"sv, "Oct"sv, "Nov"sv, "Dec"sv};
constexpr std::array extensions{"txt"sv,  "csv"sv, "pdf"sv, "png"sv, "toml"sv,
                                "json"sv, "md"sv,  "log"sv, "cpp"sv, "rs"sv};

}  // namespace

// Uses one draw. The list must not be empty, because below(0) returns 0 and the word at index 0 is
// read regardless. The length is passed along since a string_view need not end in a null
// character.
QString pick(Rng& rng, std::span<const std::string_view> list) {
  const std::string_view word = list[static_cast<std::size_t>(rng.below(int(list.size())))];
  return QString::fromUtf8(word.data(), static_cast<int>(word.size()));
}

QString givenName(Rng& rng) {
  return pick(rng, givenNames);
}
QString familyName(Rng& rng) {
  return pick(rng, familyNames);
}
QString fullName(Rng& rng) {
  return givenName(rng) + " " + familyName(rng);
}
// The name is lowered and its spaces become dots, so "Edda Marrow" gives "edda.marrow" before the
// @. The domains end in .example, which is reserved and never belongs to a real host.
QString email(Rng& rng, const QString& name) {
  static constexpr std::array domains{"fernpost.example"sv, "larkspur.example"sv,
                                      "quenford.example"sv, "mossgrid.example"sv};
  return name.toLower().replace(' ', '.') + "@" + pick(rng, domains);
}
QString noun(Rng& rng) {
  return pick(rng, nouns);
}
QString adjective(Rng& rng) {
  return pick(rng, adjectives);
}
QString verb(Rng& rng) {
  return pick(rng, verbs);
}
QString place(Rng& rng) {
  return pick(rng, places);
}
QString product(Rng& rng) {
  return pick(rng, products);
}

// Raises only the first letter and leaves the rest as it is, so capitals further in survive.
QString capitalised(const QString& word) {
  return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

QString phrase(Rng& rng, int words) {
  QStringList parts;
  for (int i = 0; i < words; ++i) {
    // The last word is always a noun, so the phrase names a thing; earlier places hold an
    // adjective or a noun. At the last place the first test fails and chance() is not called, so
    // no draw is spent on it.
    parts << (i + 1 < words && rng.chance(60) ? adjective(rng) : noun(rng));
  }
  return capitalised(parts.join(' '));
}

QString sentence(Rng& rng, int words) {
  QStringList parts;
  // Adds whole clauses until there are enough parts, so words is a lower limit. A clause has at
  // least five parts, and a linker comes before each one after the first: asked for 6, a first
  // clause of 5 is followed by another, giving 11 or more.
  while (parts.size() < words) {
    if (!parts.isEmpty()) parts << pick(rng, linkers);
    parts << pick(rng, smallWords);
    if (rng.chance(50)) parts << adjective(rng);
    parts << noun(rng) << verb(rng) << pick(rng, smallWords);
    if (rng.chance(40)) parts << adjective(rng);
    parts << noun(rng);
    if (rng.chance(45)) parts << pick(rng, prepositions) << pick(rng, smallWords) << noun(rng);
    if (rng.chance(20)) parts << pick(rng, prepositions) << place(rng);
    // The comma joins the last part instead of becoming one of its own, so it does not count as a
    // word.
    if (rng.chance(15)) parts.back() += ",";
  }
  QString text = capitalised(parts.join(' '));
  // The closing clause may have been given a comma too; it goes before the end mark is added.
  if (text.endsWith(',')) text.chop(1);
  // Repeats set the odds: five of the seven entries are full stops, so questions and exclamations
  // stay rare.
  static constexpr std::array endings{"."sv, "."sv, "."sv, "."sv, "?"sv, "!"sv, "."sv};
  return text + pick(rng, endings);
}

QString paragraph(Rng& rng, int sentences) {
  QStringList parts;
  // The number drawn here is the least length of a sentence, so many turn out longer.
  for (int i = 0; i < sentences; ++i) parts << sentence(rng, rng.between(6, 16));
  return parts.join(' ');
}

QString time(Rng& rng) {
  // Minutes are padded to two digits but hours are not: 7 and 5 give "7:05".
  return QString("%1:%2").arg(rng.between(7, 22)).arg(rng.below(60), 2, 10, QLatin1Char('0'));
}

QString date(Rng& rng) {
  return QString("%1 %2 %3")
      .arg(rng.between(1, 28))
      .arg(pick(rng, months))
      .arg(rng.between(2019, 2031));
}

QString money(Rng& rng) {
  // The part after the point is padded, so 12 and 7 give "12.07" and not "12.7".
  return QString("%1.%2").arg(rng.between(3, 9999)).arg(rng.below(100), 2, 10, QLatin1Char('0'));
}

// Gives names such as "report_daily.csv" or "report-42.csv", with an adjective or a number after
// the noun.
QString fileName(Rng& rng) {
  return noun(rng) +
         (rng.chance(50) ? "_" + adjective(rng) : QString("-%1").arg(rng.between(2, 99))) + "." +
         pick(rng, extensions);
}

QString identifier(Rng& rng) {
  // Without its last letter a verb reads as a command: "opens" and "ledger" make "openLedger".
  // With an adjective the result is like "dailyReport".
  const QString first = rng.chance(50) ? adjective(rng) : verb(rng).chopped(1);
  return first + capitalised(noun(rng));
}

QString typeName(Rng& rng) {
  return capitalised(adjective(rng)) + capitalised(noun(rng));
}

}  // namespace Words
