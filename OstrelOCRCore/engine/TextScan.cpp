#include "TextScan.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "CaughtError.h"
#include "OCRTextCollector.h"
#include "OCRVisionExecutor.h"
#include "RecognitionRegions.h"
#include "TextRequests.h"
#include "TileStitching.h"
#include "ostrel/TaskQueue.h"

namespace FocusedWindowOCRService {

namespace {

struct ScanProgress {
  OCRTextCollector collector;
  std::int64_t accurateAttempts = 0;
  std::optional<OCRErrorCode> lastError;
  bool fastUsed = false;
  bool anyAttemptFailed = false;
  std::int64_t processedRegionCount = 0;
};

// Characters the fragments read so far would take in the result, separators included.
std::int64_t characterCost(const std::vector<LineFragment>& fragments) {
  std::int64_t cost = 0;
  for (const LineFragment& fragment : fragments) cost += graphemeCount(fragment.text) + 1;
  return cost;
}

// Walks `regions` in order. One region's lines go to the collector as they come; the lines of
// several regions are gathered first, so that text in the overlaps is kept once and the
// character budget is spent in reading order rather than region by region.
void walk(const std::vector<OCRRegion>& regions, const Bitmap& image, double pointPixelScale,
          const std::optional<Deadline>& deadline, const std::stop_token& stop,
          const std::string& languages, ScanProgress& progress) {
  const bool stitched = regions.size() > 1;
  std::vector<PixelRect> sourceRects;
  for (const OCRRegion& region : regions) sourceRects.push_back(region.sourceRect);
  const std::vector<PixelRect> areas = stitched ? ownAreas(sourceRects) : sourceRects;
  std::vector<LineFragment> fragments;

  for (std::size_t index = 0; index < regions.size(); ++index) {
    const OCRRegion& region = regions[index];
    // A scan its caller stopped reads no further region: nobody waits for what it would find.
    if (progress.collector.remainingCharacters < 1 || deadlineHasPassed(deadline) ||
        stop.stop_requested()) {
      break;
    }
    // Regions come in rows, top to bottom; the text of the rows read so far comes before
    // anything a lower row holds, so once it fills the budget the lower rows can be skipped.
    const bool startsARow = index > 0 && region.sourceRect.y != regions[index - 1].sourceRect.y;
    if (stitched && startsARow &&
        characterCost(fragments) > progress.collector.remainingCharacters) {
      break;
    }
    // The recogniser reads the region in place and enlarges it itself, once.
    const std::optional<PixelRect> cut = regionCut(image, region);
    if (!cut) continue;
    const RecognitionInput input{
        .region = {&image, static_cast<int>(cut->x), static_cast<int>(cut->y),
                   static_cast<int>(cut->width), static_cast<int>(cut->height)},
        .pixelsPerPoint = pointPixelScale * region.renderScale,
        .languages = languages,
    };
    OCRAttempt<Observations> attempt = observations(input, deadline, stop);
    progress.accurateAttempts += attempt.accurateAttempts;
    if (attempt.lastError) progress.lastError = attempt.lastError;
    if (!attempt.result) {
      progress.anyAttemptFailed = true;
      continue;
    }
    if (stitched) {
      std::vector<LineFragment> owned = ownedFragments(*attempt.result, *cut, areas[index], index);
      fragments.insert(fragments.end(), std::make_move_iterator(owned.begin()),
                       std::make_move_iterator(owned.end()));
    } else {
      progress.collector.append(*attempt.result, region, image.width(), image.height());
    }
    if (!attempt.result->empty() && attempt.recognizer == Recognizer::fast) {
      progress.fastUsed = true;
    }
    ++progress.processedRegionCount;
  }

  if (stitched && !fragments.empty()) {
    const OCRRegion wholeImage{
        {0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())}, 1};
    progress.collector.append(
        joinedAcrossSeams(std::move(fragments), areas, image.width(), image.height()), wholeImage,
        image.width(), image.height());
  }
}

// White space and line breaks: ASCII ones and the Unicode spaces and separators (a line cut
// by the character budget may end in any of them).
constexpr std::string_view spaces[] = {
    " ",      "\t",     "\n",     "\r",     "\v",     "\f",     "\u0085", "\u00A0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

std::string trimmed(std::string_view text) {
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view space : spaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return std::string(text);
}

std::string joinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

ostrel::TaskQueue& recognitionWorkers() {
  return visionExecutor().recognitionWorkers;
}

}  // namespace

RecognitionReport OCRScan::report() const {
  RecognitionReport report;
  if (result) {
    report.context = FocusedWindowContext{result->text, result->lineRects, result->recognizer,
                                          result->lineWords};
  }
  report.accurateAttempts = accurateAttempts;
  if (lastError) {
    report.errorDomain = lastError->domain;
    report.errorCode = lastError->code;
  }
  return report;
}

OCRScan recognizeSynchronously(const Bitmap& image, double pointPixelScale,
                               std::optional<Deadline> deadline, std::stop_token stop,
                               const std::string& languages) {
  const std::int64_t width = image.width();
  const std::int64_t height = image.height();
  const std::vector<OCRRegion> plan = recognitionRegions(width, height, pointPixelScale);
  ScanProgress progress;
  walk(plan, image, pointPixelScale, deadline, stop, languages, progress);
  if (progress.collector.lines.empty() && plan.size() == 1 && progress.anyAttemptFailed) {
    walk(fallbackQuadrantRegions(width, height), image, pointPixelScale, deadline, stop, languages,
         progress);
  }

  OCRScan scan{.accurateAttempts = progress.accurateAttempts, .lastError = progress.lastError};
  std::string text = trimmed(joinedLines(progress.collector.lines));
  if (!text.empty()) {
    std::vector<std::vector<RecognizedWord>>& words = progress.collector.lineWords;
    if (std::ranges::all_of(words, [](const auto& line) { return line.empty(); })) words.clear();
    scan.result = OCRResult{
        .text = std::move(text),
        .lineRects = std::move(progress.collector.lineRects),
        .lineWords = std::move(words),
        .recognizer = progress.fastUsed ? Recognizer::fast : Recognizer::accurate,
        .mode = plan.size() == 1 ? "normalized_full" : "adaptive_tiles",
        .processedRegionCount = progress.processedRegionCount,
    };
  }
  return scan;
}

std::future<OCRResultOf<OCRScan>> recognizeText(CapturedWindowImage in,
                                                std::optional<Deadline> deadline,
                                                std::stop_token stop) {
  auto completion = std::make_shared<std::promise<OCRResultOf<OCRScan>>>();
  auto scan = completion->get_future();
  if (stop.stop_requested()) {
    completion->set_value(std::unexpected(cancellationError()));
    return scan;
  }
  auto work = [completion, in = std::move(in), deadline, stop] {
    try {
      completion->set_value(in.image ? recognizeSynchronously(*in.image, in.pointPixelScale,
                                                              deadline, stop, in.languages)
                                     : OCRScan{});
    } catch (...) {
      completion->set_value(std::unexpected(caughtError()));
    }
  };
  try {
    recognitionWorkers().submit(std::move(work));
  } catch (...) {
    completion->set_value(std::unexpected(caughtError()));
  }
  return scan;
}

void waitForRecognitionWorkers() {
  recognitionWorkers().drain();
}

}  // namespace FocusedWindowOCRService
