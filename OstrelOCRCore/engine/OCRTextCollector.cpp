#include "OCRTextCollector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "ReadingOrder.h"
#include "TextFolding.h"

namespace FocusedWindowOCRService {

namespace {

constexpr std::size_t maxObservationsPerRegion = 4000;
constexpr double duplicateOverlapFraction = 0.5;
constexpr double duplicateCentreDistance = 0.01;

// The box mapped from the region's bitmap into the whole image, both with the origin at the
// bottom-left; nothing when the box is unusable or falls outside the image.
std::optional<NormalizedRect> wholeImageRect(const NormalizedRect& box, const PixelRect& region,
                                             std::int64_t imageWidth, std::int64_t imageHeight) {
  if (imageWidth <= 0 || imageHeight <= 0) return std::nullopt;
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width) ||
      !std::isfinite(box.height) || !(box.width > 0) || !(box.height > 0)) {
    return std::nullopt;
  }
  const double width = static_cast<double>(imageWidth);
  const double height = static_cast<double>(imageHeight);
  // The region is measured from the image's top edge; its bottom edge lies
  // height - (region.y + region.height) above the image's bottom edge.
  const double x = region.x + box.x * region.width;
  const double y = (height - (region.y + region.height)) + box.y * region.height;
  const double maxX = x + box.width * region.width;
  const double maxY = y + box.height * region.height;

  const double left = std::max(x, 0.0);
  const double bottom = std::max(y, 0.0);
  const double right = std::min(maxX, width);
  const double top = std::min(maxY, height);
  if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) ||
      !std::isfinite(top) || !(right > left) || !(top > bottom)) {
    return std::nullopt;
  }
  return NormalizedRect{left / width, bottom / height, (right - left) / width,
                        (top - bottom) / height};
}

// The same line seen twice: the boxes cover at least half of the smaller one, or their centres
// nearly coincide.
bool isSamePlace(const NormalizedRect& a, const NormalizedRect& b) {
  const double smallerArea = std::min(a.width * a.height, b.width * b.height);
  if (smallerArea > 0) {
    const double overlapWidth =
        std::max(0.0, std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()));
    const double overlapHeight =
        std::max(0.0, std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()));
    if (overlapWidth * overlapHeight / smallerArea >= duplicateOverlapFraction) return true;
  }
  return std::hypot(a.midX() - b.midX(), a.midY() - b.midY()) <= duplicateCentreDistance;
}

}  // namespace

void OCRTextCollector::append(const std::vector<RecognizedTextObservation>& observations,
                              const OCRRegion& region, std::int64_t imageWidth,
                              std::int64_t imageHeight) {
  const std::size_t considered = std::min(observations.size(), maxObservationsPerRegion);
  std::vector<NormalizedRect> boxes;
  boxes.reserve(considered);
  for (std::size_t i = 0; i < considered; ++i) boxes.push_back(observations[i].boundingBox);

  for (const std::size_t index : readingOrder(boxes)) {
    const RecognizedTextObservation& observation = observations[index];
    if (remainingCharacters < 1) return;
    if (observation.topCandidates.empty()) return;
    std::vector<RecognizedWord> words;
    for (const RecognizedWord& word : observation.words) {
      if (auto box = wholeImageRect(word.boundingBox, region.sourceRect, imageWidth, imageHeight)) {
        words.push_back({*box, word.text, word.confidence});
      }
    }
    append(observation.topCandidates.front(),
           wholeImageRect(observation.boundingBox, region.sourceRect, imageWidth, imageHeight),
           std::move(words));
  }
}

void OCRTextCollector::append(const std::string& line, std::optional<NormalizedRect> rect,
                              std::vector<RecognizedWord> words) {
  if (remainingCharacters < 1) return;
  const std::string text = collapsedWhiteSpace(line);
  if (text.empty()) return;

  // Recorded before the budget check, so a line refused for space still counts as seen.
  const std::string key = foldedForComparison(text);
  if (!rect) {
    if (!unlocatedKeys.insert(key).second) return;
  } else {
    std::vector<NormalizedRect>& seen = locatedRectsByKey[key];
    for (const NormalizedRect& earlier : seen) {
      if (isSamePlace(*rect, earlier)) return;
    }
    seen.push_back(*rect);
  }

  const std::int64_t separator = lines.empty() ? 0 : 1;
  const std::int64_t budget = remainingCharacters - separator;
  if (budget < 1) {
    remainingCharacters = 0;
    return;
  }
  std::string kept = graphemePrefix(text, budget);
  const std::int64_t keptCount = graphemeCount(kept);
  // A line cut by the budget keeps the words that still fit whole.
  if (keptCount < graphemeCount(text)) {
    std::int64_t used = 0;
    std::size_t fitting = 0;
    for (; fitting < words.size(); ++fitting) {
      used += graphemeCount(words[fitting].text) + (fitting > 0 ? 1 : 0);
      if (used > keptCount) break;
    }
    words.resize(fitting);
  }
  lines.push_back(std::move(kept));
  lineRects.push_back(rect);
  lineWords.push_back(std::move(words));
  remainingCharacters -= keptCount + separator;
}

}  // namespace FocusedWindowOCRService
