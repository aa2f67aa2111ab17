/*
 * Cuts one text line out of the page and whitens the ink that is not its own. lineRectangle sets
 * the area, findInkMarks finds the marks in the copy, and cutLineImage moves their boxes back to
 * page coordinates to tell the line's marks from foreign ones. paintOut then clears the foreign
 * runs and withBorder adds blank ground. The image's left and top follow each step, so they keep
 * giving its origin on the page.
 */
#include "LineImage.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace ostrel::ocr::tesseract {

namespace {

struct BoxRelease {
  void operator()(BOX* box) const { boxDestroy(&box); }
};
using BoxPtr = std::unique_ptr<BOX, BoxRelease>;

// Compares all four edges, so two boxes are equivalent only when they are identical. sortedBoxes
// and the binary search in cutLineImage must share this order.
bool before(const PixelBox& a, const PixelBox& b) {
  if (a.left != b.left) return a.left < b.left;
  if (a.top != b.top) return a.top < b.top;
  if (a.right != b.right) return a.right < b.right;
  return a.bottom < b.bottom;
}

// Paints each foreign run white, with the pale edge around it that is not ink itself.
void paintOut(LineImage& image, const std::vector<InkRun>& runs, const std::vector<char>& foreign,
              int threshold, const PixelBox& rect) {
  l_uint32* data = pixGetData(image.pix.get());
  const int wordsPerLine = pixGetWpl(image.pix.get());
  const int width = rect.width();
  const int height = rect.height();
  for (const InkRun& run : runs) {
    if (!foreign[run.mark]) continue;
    for (int y = std::max(run.y - 1, 0); y <= std::min(run.y + 1, height - 1); ++y) {
      l_uint32* row = data + static_cast<std::size_t>(y) * wordsPerLine;
      for (int x = std::max(run.left - 1, 0); x < std::min(run.right + 1, width); ++x) {
        // An ink pixel beside the run touches it and so belongs to the same mark; it is cleared
        // through its own run.
        const bool onRun = y == run.y && x >= run.left && x < run.right;
        if (onRun || static_cast<int>(GET_DATA_BYTE(row, x)) >= threshold) {
          SET_DATA_BYTE(row, x, 255);
        }
      }
    }
  }
}

// Tesseract reads a line best with some blank ground around it.
LineImage withBorder(LineImage image, int letterHeight) {
  const int border = std::max(6, letterHeight / 2);
  PixPtr bordered(pixAddBorder(image.pix.get(), border, 255));
  // If the border cannot be made, the bare cut-out is still returned, with its origin unchanged.
  if (!bordered) return image;
  // The origin moves out by the border and can be negative: left 3 with a border of 10 gives -7.
  return {std::move(bordered), image.left - border, image.top - border};
}

}  // namespace

PixelBox lineRectangle(const ScreenLine& line, int pageWidth, int pageHeight) {
  // A letter height of 20 gives 5 px. Near a page edge the clamps below leave less.
  const int margin = std::max(2, line.letterHeight / 4);
  return {std::max(line.box.left - margin, 0), std::max(line.box.top - margin, 0),
          std::min(line.box.right + margin, pageWidth),
          std::min(line.box.bottom + margin, pageHeight)};
}

std::vector<PixelBox> sortedBoxes(const std::vector<InkMark>& marks,
                                  const std::vector<std::size_t>& which) {
  std::vector<PixelBox> boxes;
  boxes.reserve(which.size());
  for (const std::size_t m : which) boxes.push_back(marks[m].box);
  std::sort(boxes.begin(), boxes.end(), before);
  return boxes;
}

std::optional<LineImage> cutLineImage(Pix* page, const ScreenLine& line,
                                      const std::vector<PixelBox>& removed, int threshold) {
  const PixelBox rect = lineRectangle(line, pixGetWidth(page), pixGetHeight(page));
  if (rect.width() <= 0 || rect.height() <= 0) return std::nullopt;
  BoxPtr region(boxCreate(rect.left, rect.top, rect.width(), rect.height()));
  // The clip is a separate copy, so painting in it leaves the page untouched.
  LineImage image{PixPtr(pixClipRectangle(page, region.get(), nullptr)), rect.left, rect.top};
  if (!image.pix) return std::nullopt;

  // The line's own marks lie wholly inside the rectangle, so a mark found in the cut-out is
  // the page's mark of the same box moved by the rectangle's corner, or part of a mark that
  // reaches out of it.
  std::vector<InkRun> runs;
  // `threshold` has to be the one that gave the boxes in `removed`; another cut could shift a
  // mark's edge by a pixel and the exact match below would miss it.
  const std::vector<InkMark> found = findInkMarks(image.pix.get(), threshold, &runs);
  std::vector<char> foreign(found.size());
  bool any = false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const PixelBox& box = found[i].box;
    const PixelBox onPage{box.left + rect.left, box.top + rect.top, box.right + rect.left,
                          box.bottom + rect.top};
    const bool within = onPage.left >= line.box.left && onPage.right <= line.box.right &&
                        onPage.top >= line.box.top && onPage.bottom <= line.box.bottom;
    // `removed` must come sorted as sortedBoxes leaves it, in page coordinates. With the rectangle
    // at left 100, a mark at 7 in the cut-out is looked up at 107.
    foreign[i] = !within || std::binary_search(removed.begin(), removed.end(), onPage, before);
    any = any || foreign[i];
  }
  if (any) paintOut(image, runs, foreign, threshold, rect);
  return withBorder(std::move(image), line.letterHeight);
}

}  // namespace ostrel::ocr::tesseract
