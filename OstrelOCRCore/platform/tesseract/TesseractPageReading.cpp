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

#include "GlyphSize.h"
#include "InkComponents.h"
#include "InkMarks.h"
#include "LineImage.h"
#include "NonLetterWords.h"
#include "RowDividers.h"
#include "ScreenLines.h"
#include "TesseractSettings.h"

namespace ostrel::ocr::tesseract {
namespace {

struct TextRelease {
  void operator()(char* text) const { delete[] text; }
};
using TesseractText = std::unique_ptr<char, TextRelease>;

struct BoxRelease {
  void operator()(BOX* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<BOX, BoxRelease>;

std::string trimmed(const char* text) {
  std::string s = text ? text : "";
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

int sourceResolution(const PreparedImage& image) {
  return std::clamp(static_cast<int>(std::lround(72 * image.pixelsPerPoint)), 70, 2400);
}

PixelBox intersection(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Tesseract asks this between words; true ends the recognition.
bool shouldCancel(void* control, int /*words*/) {
  return static_cast<const RecognitionControl*>(control)->shouldStop();
}

int pageThreshold(Pix* grey) {
  std::vector<double> histogram(256, 0);
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    for (int x = 0; x < width; ++x) histogram[GET_DATA_BYTE(line, x)] += 1;
  }
  return otsuThreshold(histogram);
}

// One thing to read: a line the finder found, or an area left to Tesseract's own layout.
struct Job {
  std::optional<ScreenLine> line;
  PixelBox area;
};

struct JobText {
  bool ok = true;
  std::vector<ReadLine> lines;  // one for a line, any number for an area
};

// Words of the recognised image, as lines; boxes moved by (`left`, `top`) and kept inside
// `bounds`.
void collectWords(::tesseract::TessBaseAPI& api, int left, int top, const PixelBox& bounds,
                  double cell, JobText& result) {
  std::unique_ptr<::tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  bool startsLine = true;
  do {
    startsLine = startsLine || it->IsAtBeginningOf(::tesseract::RIL_TEXTLINE);
    TesseractText text(it->GetUTF8Text(::tesseract::RIL_WORD));
    std::string word = trimmed(text.get());
    PixelBox box;
    if (word.empty() ||
        !it->BoundingBox(::tesseract::RIL_WORD, &box.left, &box.top, &box.right, &box.bottom)) {
      continue;
    }
    box = {box.left + left, box.top + top, box.right + left, box.bottom + top};
    // A stray blob can give a word a box far outside the rectangle read; keep it inside.
    box = intersection(box, bounds);
    if (box.width() <= 0 || box.height() <= 0) box = bounds;
    const float confidence = it->Confidence(::tesseract::RIL_WORD);
    if (startsLine || result.lines.empty()) {
      result.lines.push_back({box, word, {}});
    } else {
      ReadLine& line = result.lines.back();
      // Monospaced text keeps its runs of spaces: one per character cell of the gap.
      int spaces = 1;
      if (cell > 0 && !line.words.empty()) {
        const double gap = box.left - line.words.back().box.right;
        spaces = std::max(1, static_cast<int>(std::lround(gap / cell - 0.3)));
      }
      line.text += std::string(spaces, ' ') + word;
      line.box = unite(line.box, box);
    }
    result.lines.back().words.push_back({box, std::move(word), confidence / 100.0});
    startsLine = false;
  } while (it->Next(::tesseract::RIL_WORD));
}

bool recognise(::tesseract::TessBaseAPI& api, const RecognitionControl& control) {
  ::tesseract::ETEXT_DESC monitor;
  monitor.cancel = shouldCancel;
  monitor.cancel_this = const_cast<RecognitionControl*>(&control);
  return api.Recognize(&monitor) == 0 && !control.shouldStop();
}

// One found line, read from its own image as a single line of text.
JobText readLine(::tesseract::TessBaseAPI& api, const PreparedImage& image, const ScreenLine& line,
                 const std::vector<PixelBox>& removed, int threshold,
                 const RecognitionControl& control) {
  JobText result;
  std::optional<LineImage> cut = cutLineImage(image.pix.get(), line, removed, threshold);
  if (!cut) {
    result.ok = false;
    return result;
  }
  // A bar of a letter's height standing alone is the word "I" (or "l"), not a "|": in most
  // interface type the three look the same. A bar a pixel or two wide is too thin for the
  // reader to take for a letter at all; it is read widened.
  const bool loneBar =
      line.marks.size() == 1 && line.box.width() <= std::max(4, line.box.height() / 5);
  if (loneBar) {
    if (PixPtr wide{pixErodeGray(cut->pix.get(), 3, 1)}) cut->pix = std::move(wide);
    api.SetVariable("tessedit_char_blacklist", "|");
  }
  api.SetPageSegMode(::tesseract::PSM_SINGLE_LINE);
  api.SetImage(cut->pix.get());
  api.SetSourceResolution(sourceResolution(image));
  const bool read = recognise(api, control);
  if (loneBar) api.SetVariable("tessedit_char_blacklist", "");
  if (!read) {
    result.ok = false;
    return result;
  }
  const PixelBox bounds{cut->left, cut->top,
                        cut->left + static_cast<int>(pixGetWidth(cut->pix.get())),
                        cut->top + static_cast<int>(pixGetHeight(cut->pix.get()))};
  collectWords(api, cut->left, cut->top, bounds, line.cell, result);
  return result;
}

// An area the finder could not tell: Tesseract lays it out and reads it (it inverts light
// text on dark by itself).
JobText readArea(::tesseract::TessBaseAPI& api, const PreparedImage& image, const PixelBox& area,
                 const RecognitionControl& control) {
  JobText result;
  BoxPtr region(boxCreate(area.left, area.top, area.width(), area.height()));
  PixPtr cut(pixClipRectangle(image.pix.get(), region.get(), nullptr));
  if (!cut) {
    result.ok = false;
    return result;
  }
  api.SetPageSegMode(::tesseract::PSM_SPARSE_TEXT);
  api.SetImage(cut.get());
  api.SetSourceResolution(sourceResolution(image));
  if (!recognise(api, control)) {
    result.ok = false;
    return result;
  }
  collectWords(api, area.left, area.top, area, 0, result);
  return result;
}

struct Page {
  const PreparedImage& image;
  const std::vector<PixelBox>& removed;
  const std::vector<Job>& jobs;
  int threshold;
};

// Reads jobs on one instance until none are left; false when Tesseract failed.
bool readJobs(::tesseract::TessBaseAPI& api, const Page& page, std::atomic<std::size_t>& next,
              std::vector<JobText>& results, const RecognitionControl& control) {
  limitOpenMPToCallingThread();
  try {
    for (std::size_t i = next++; i < page.jobs.size(); i = next++) {
      const Job& job = page.jobs[i];
      results[i] = job.line
                       ? readLine(api, page.image, *job.line, page.removed, page.threshold, control)
                       : readArea(api, page.image, job.area, control);
      api.Clear();
      if (!results[i].ok) return false;
    }
    return true;
  } catch (...) {
    api.Clear();
    return false;
  }
}

std::atomic<std::uint64_t> undecidedAreasRead{0};

}  // namespace

std::uint64_t areasLeftToTesseractLayout() {
  return undecidedAreasRead.load();
}

OCRResultOf<std::vector<ReadLine>> readPage(std::vector<TessBaseAPIPtr>& instances,
                                            const PreparedImage& image,
                                            const RecognitionControl& control,
                                            ostrel::TaskQueue& readers) {
  const OCRErrorCode failed = errorCode(TesseractFailure::recognitionFailed);
  if (instances.empty() || !image.pix) return std::unexpected(failed);
  if (control.shouldStop()) return std::unexpected(errorCode(OCRError::timedOut));

  std::vector<Job> jobs;
  std::vector<InkMark> marks;
  std::vector<PixelBox> removed;
  int threshold = 128;
  try {
    threshold = pageThreshold(image.pix.get());
    marks = findInkMarks(image.pix.get(), threshold);
    std::vector<PixelBox> boxes;
    boxes.reserve(marks.size());
    for (const InkMark& mark : marks) boxes.push_back(mark.box);
    const double glyph = typicalGlyphHeight(boxes).value_or(image.glyphHeight);
    ScreenLayout layout = findScreenLines(marks, glyph, rowDivider(image.pix.get(), image.panels));
    removed = sortedBoxes(marks, layout.removed);
    for (ScreenLine& line : layout.lines) jobs.push_back({std::move(line), {}});
    for (const PixelBox& area : layout.undecided) jobs.push_back({std::nullopt, area});
    undecidedAreasRead += layout.undecided.size();
  } catch (...) {
    return std::unexpected(failed);
  }
  if (control.shouldStop()) return std::unexpected(errorCode(OCRError::timedOut));
  if (jobs.empty()) return std::vector<ReadLine>{};

  // Longest lines first, so the last ones to finish are short.
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
    const int wa = a.line ? a.line->box.width() : a.area.width() * 4;
    const int wb = b.line ? b.line->box.width() : b.area.width() * 4;
    return wa > wb;
  });
  const Page page{image, removed, jobs, threshold};
  std::vector<JobText> results(jobs.size());
  std::atomic<std::size_t> next{0};
  const std::size_t workers = std::min(instances.size(), jobs.size());
  std::vector<char> workerOk(workers, 0);
  {
    std::latch done(static_cast<std::ptrdiff_t>(workers - 1));
    for (std::size_t w = 1; w < workers; ++w) {
      try {
        readers.submit([&, w] {
          workerOk[w] = readJobs(*instances[w], page, next, results, control);
          done.count_down();
        });
      } catch (...) {
        done.count_down();  // this share of the work is left to the others
        workerOk[w] = 1;
      }
    }
    workerOk[0] = readJobs(*instances[0], page, next, results, control);
    done.wait();
  }
  if (control.shouldStop()) return std::unexpected(errorCode(OCRError::timedOut));
  if (std::find(workerOk.begin(), workerOk.end(), 0) != workerOk.end()) {
    return std::unexpected(failed);
  }

  std::vector<ReadLine> lines;
  for (JobText& result : results) {
    for (ReadLine& line : result.lines) lines.push_back(std::move(line));
  }
  dropNonLetterWords(lines);
  std::stable_sort(lines.begin(), lines.end(), [](const ReadLine& a, const ReadLine& b) {
    if (a.box.top != b.box.top) return a.box.top < b.box.top;
    return a.box.left < b.box.left;
  });
  return lines;
}

}  // namespace ostrel::ocr::tesseract
