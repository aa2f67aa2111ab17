#include "TesseractPageReading.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/pageiterator.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <latch>
#include <memory>
#include <optional>

#include "TesseractSettings.h"

namespace ostrel::tesseract_backend {
namespace {

struct TextRelease {
  void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextRelease>;

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// Lines of one row this close are one run of text: a word space, with room to spare.
constexpr double rowJoinGapInLineHeights = 0.8;

int sourceResolution(const PreparedImage& image) {
  return std::clamp(static_cast<int>(std::lround(72 * image.pixelsPerPoint)), 70, 2400);
}

// Layout sometimes takes a vertical ruling or divider for a line of text; reading it gives a
// stray character with a box as tall as the window. Such a "line" is far taller than the
// page's lines and taller than wide.
std::vector<LayoutLine> withoutRulings(std::vector<LayoutLine> lines) {
  if (lines.size() < 3) return lines;
  std::vector<int> heights;
  for (const LayoutLine& line : lines) heights.push_back(line.box().height());
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int typical = heights[heights.size() / 2];
  std::erase_if(lines, [typical](const LayoutLine& line) {
    const PixelBox box = line.box();
    return box.height() > 3 * typical && box.height() > 2 * box.width();
  });
  return lines;
}

// Text lines of the page with their word boxes, from layout analysis alone.
std::optional<std::vector<LayoutLine>> layOut(tesseract::TessBaseAPI& api,
                                              const PreparedImage& image) {
  // Sparse text: every line of text wherever it stands, without columns or tables to find
  // first. Window contents are rarely laid out in columns, and the reading order is decided
  // above the recogniser anyway.
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  api.SetImage(image.pix.get());
  api.SetSourceResolution(sourceResolution(image));
  std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
  std::vector<LayoutLine> lines;
  if (!it) return lines;  // nothing that looks like text
  do {
    if (!tesseract::PTIsTextType(it->BlockType())) continue;
    PixelBox word;
    if (!it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom)) {
      continue;
    }
    if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lines.emplace_back();
    lines.back().words.push_back(word);
  } while (it->Next(tesseract::RIL_WORD));
  std::erase_if(lines, [](const LayoutLine& line) { return line.words.empty(); });
  return withoutRulings(
      joinRowNeighbours(containOutsizedWords(std::move(lines)), rowJoinGapInLineHeights));
}

struct PieceText {
  bool ok = true;
  std::vector<ReadLine> lines;  // usually one
};

PixelBox intersection(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Tesseract asks this between words; true ends the recognition.
bool shouldCancel(void* control, int /*words*/) {
  return static_cast<const RecognitionControl*>(control)->shouldStop();
}

PieceText readPiece(tesseract::TessBaseAPI& api, const PixelBox& rect, const PixelBox& piece,
                    const RecognitionControl& control) {
  PieceText result;
  api.SetRectangle(rect.left, rect.top, rect.width(), rect.height());
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = shouldCancel;
  monitor.cancel_this = const_cast<RecognitionControl*>(&control);
  if (api.Recognize(&monitor) != 0 || control.shouldStop()) {
    result.ok = false;
    return result;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return result;
  bool startsLine = true;
  do {
    startsLine = startsLine || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
    TesseractText text(it->GetUTF8Text(tesseract::RIL_WORD));
    std::string word = trimmed(text.get());
    PixelBox box;
    if (word.empty() ||
        !it->BoundingBox(tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom)) {
      continue;
    }
    // A stray blob can give a word a box far outside the rectangle read; keep it inside.
    box = intersection(box, rect);
    if (box.width() <= 0 || box.height() <= 0) box = intersection(piece, rect);
    if (startsLine || result.lines.empty()) {
      result.lines.push_back({box, word, {}});
    } else {
      ReadLine& line = result.lines.back();
      line.text += ' ' + word;
      line.box = unite(line.box, box);
    }
    result.lines.back().words.push_back(
        {box, std::move(word), it->Confidence(tesseract::RIL_WORD) / 100.0});
    startsLine = false;
  } while (it->Next(tesseract::RIL_WORD));
  return result;
}

// Reads pieces on one instance until none are left; false when Tesseract failed.
bool readPieces(tesseract::TessBaseAPI& api, const PreparedImage& image,
                const std::vector<LinePiece>& pieces, std::atomic<std::size_t>& next,
                std::vector<PieceText>& results, const RecognitionControl& control) {
  limitOpenMPToCallingThread();
  try {
    api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    api.SetImage(image.pix.get());
    api.SetSourceResolution(sourceResolution(image));
    const int width = pixGetWidth(image.pix.get());
    const int height = pixGetHeight(image.pix.get());
    for (std::size_t i = next++; i < pieces.size(); i = next++) {
      results[i] =
          readPiece(api, readingRectangle(pieces[i].box, width, height), pieces[i].box, control);
      if (!results[i].ok) {
        api.Clear();
        return false;
      }
    }
    api.Clear();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

OCRResultOf<std::vector<ReadLine>> readPage(std::vector<TessBaseAPIPtr>& instances,
                                            const PreparedImage& image,
                                            const RecognitionControl& control,
                                            ostrel::TaskQueue& readers) {
  const OCRErrorCode failed = errorCode(TesseractFailure::recognitionFailed);
  if (instances.empty() || !image.pix) return std::unexpected(failed);
  // Layout analysis cannot be interrupted once started: a pass told to stop while its image
  // was being prepared, or while it waited for the instances, ends here.
  if (control.shouldStop()) return std::unexpected(errorCode(OCRError::timedOut));
  limitOpenMPToCallingThread();
  std::optional<std::vector<LayoutLine>> lines;
  try {
    lines = layOut(*instances.front(), image);
    instances.front()->Clear();
  } catch (...) {
    return std::unexpected(failed);
  }
  if (!lines) return std::unexpected(failed);
  if (control.shouldStop()) return std::unexpected(errorCode(OCRError::timedOut));
  const std::vector<LinePiece> pieces = cutIntoPieces(*lines);
  if (pieces.empty()) return std::vector<ReadLine>{};

  std::vector<PieceText> results(pieces.size());
  std::atomic<std::size_t> next{0};
  const std::size_t workers = std::min(instances.size(), pieces.size());
  std::vector<char> workerOk(workers, 0);
  {
    std::latch done(static_cast<std::ptrdiff_t>(workers - 1));
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        readers.submit([&, w] {
          workerOk[w] = readPieces(*instances[w], image, pieces, next, results, control);
          done.count_down();
        });
      } catch (...) {
        done.count_down();  // this share of the work is left to the others
        workerOk[w] = 1;
      }
    }
    workerOk[0] = readPieces(*instances[0], image, pieces, next, results, control);
    done.wait();
  }
  if (control.shouldStop()) return std::unexpected(errorCode(OCRError::timedOut));
  if (std::find(workerOk.begin(), workerOk.end(), 0) != workerOk.end()) {
    return std::unexpected(failed);
  }

  // Join each layout line's pieces back into one line, in reading order within the line.
  std::vector<std::optional<ReadLine>> joined(lines->size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    for (ReadLine& part : results[i].lines) {
      std::optional<ReadLine>& line = joined[pieces[i].line];
      if (!line) {
        line = std::move(part);
      } else {
        line->text += " " + part.text;
        line->box = unite(line->box, part.box);
        line->words.insert(line->words.end(), std::make_move_iterator(part.words.begin()),
                           std::make_move_iterator(part.words.end()));
      }
    }
  }
  std::vector<ReadLine> page;
  for (auto& line : joined) {
    if (line) page.push_back(std::move(*line));
  }
  return page;
}

}  // namespace ostrel::tesseract_backend
