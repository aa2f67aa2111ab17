#include "TextFolding.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "OCRTextCollector.h"

namespace FocusedWindowOCRService {

namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
  // ICU indexes with 32-bit integers; a longer line is read up to that length.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), length));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The normalizers, built once. ICU also builds its tables lazily behind its own once-flags,
// which ThreadSanitizer cannot see through; doing that first use under a function-local static
// orders it visibly before every later use on any thread.
struct Normalizers {
  const icu::Normalizer2* composition = nullptr;
  const icu::Normalizer2* decomposition = nullptr;
};

const Normalizers& normalizers() {
  static const Normalizers instances = [] {
    UErrorCode status = U_ZERO_ERROR;
    Normalizers made{icu::Normalizer2::getNFCInstance(status),
                     icu::Normalizer2::getNFDInstance(status)};
    // The default locale and the break rules are built lazily too.
    icu::Locale::getDefault();
    UErrorCode breakStatus = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator>(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), breakStatus));
    return U_SUCCESS(status) ? made : Normalizers{};
  }();
  return instances;
}

// Grapheme-cluster boundaries over `text`, which must outlive the use of the iterator; nothing
// when ICU's break rules are unavailable. One iterator per thread: building one costs more than
// the walk over a line.
icu::BreakIterator* clusterBoundaries(const icu::UnicodeString& text) {
  thread_local const std::unique_ptr<icu::BreakIterator> boundaries = [] {
    normalizers();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  if (!boundaries) return nullptr;
  boundaries->setText(text);
  return boundaries.get();
}

// Turkish and Azeri fold I to dotless ı and İ to i; every other language folds I to i.
bool usesTurkicCaseMapping() {
  const char* language = icu::Locale::getDefault().getLanguage();
  return std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0;
}

}  // namespace

std::string collapsedWhiteSpace(std::string_view text) {
  const icu::UnicodeString source = fromUtf8(text);
  icu::UnicodeString collapsed;
  bool spacePending = false;
  for (std::int32_t i = 0; i < source.length();) {
    const UChar32 c = source.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      spacePending = !collapsed.isEmpty();
      continue;
    }
    if (spacePending) collapsed.append(u' ');
    spacePending = false;
    collapsed.append(c);
  }
  return toUtf8(collapsed);
}

std::string foldedForComparison(std::string_view text) {
  icu::UnicodeString folded = fromUtf8(text);
  const auto [composition, decomposition] = normalizers();
  if (!composition || !decomposition) return toUtf8(folded.foldCase());
  UErrorCode status = U_ZERO_ERROR;

  // Composed first, so a decomposed capital I with a dot above folds like İ under Turkic rules.
  folded = composition->normalize(folded, status);
  folded.foldCase(usesTurkicCaseMapping() ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
  const icu::UnicodeString decomposed = decomposition->normalize(folded, status);
  if (U_FAILURE(status)) return toUtf8(folded);

  icu::UnicodeString bare;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if ((U_GET_GC_MASK(c) & U_GC_MN_MASK) == 0) bare.append(c);
  }
  return toUtf8(bare);
}

std::string graphemePrefix(std::string_view text, std::int64_t count) {
  if (count <= 0) return {};
  const icu::UnicodeString source = fromUtf8(text);
  std::int32_t end = 0;
  if (icu::BreakIterator* boundaries = clusterBoundaries(source)) {
    for (std::int64_t taken = 0; taken < count; ++taken) {
      const std::int32_t next = boundaries->next();
      if (next == icu::BreakIterator::DONE) break;
      end = next;
    }
  } else {
    end =
        source.moveIndex32(0, static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX)));
  }
  return toUtf8(source.tempSubString(0, end));
}

std::int64_t graphemeCount(const std::string& text) {
  const icu::UnicodeString source = fromUtf8(text);
  icu::BreakIterator* boundaries = clusterBoundaries(source);
  if (!boundaries) return source.countChar32();
  std::int64_t count = 0;
  while (boundaries->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

}  // namespace FocusedWindowOCRService
