#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OstrelOCRCore/RecognitionRecords.h"
#include "RecognitionRegions.h"
#include "TextRecognizer.h"

namespace FocusedWindowOCRService {

// Gathers one scan's lines: reading order, clean-up, dedupe, mapping into the whole image
// (origin bottom-left) and the character budget.
struct OCRTextCollector {
  std::vector<std::string> lines;
  std::vector<std::optional<NormalizedRect>> lineRects;
  // One list per line, mapped like the line's rectangle; empty where the recogniser named no
  // words, and without the words a cut line lost.
  std::vector<std::vector<RecognizedWord>> lineWords;
  std::set<std::string> unlocatedKeys;
  std::map<std::string, std::vector<NormalizedRect>> locatedRectsByKey;
  std::int64_t remainingCharacters = maxCharacters;

  void append(const std::vector<RecognizedTextObservation>& observations, const OCRRegion& region,
              std::int64_t imageWidth, std::int64_t imageHeight);
  void append(const std::string& line, std::optional<NormalizedRect> rect,
              std::vector<RecognizedWord> words = {});
};

// Counts user-perceived characters (extended grapheme clusters).
std::int64_t graphemeCount(const std::string& text);

}  // namespace FocusedWindowOCRService
