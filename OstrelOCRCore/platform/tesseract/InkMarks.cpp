/*
 * Finds connected marks of ink directly in the grey pixels. One pass cuts each row into runs and
 * joins runs that touch across neighbouring rows, using a union-find forest in `parent`, which is
 * indexed like `runs`. A second pass looks up each run's root, numbers the marks, and adds up
 * their boxes and pixel counts.
 */
#include "InkMarks.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <numeric>

namespace ostrel::ocr::tesseract {

namespace {

std::uint32_t root(std::vector<std::uint32_t>& parent, std::uint32_t at) {
  while (parent[at] != at) {
    // Hooks the entry to its grandparent while climbing, which shortens later walks without
    // changing the root.
    parent[at] = parent[parent[at]];
    at = parent[at];
  }
  return at;
}

void join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
  a = root(parent, a);
  b = root(parent, b);
  if (a == b) return;
  if (a < b) std::swap(a, b);
  parent[a] = b;  // the earlier run stays the root: marks come out in the order they begin
}

}  // namespace

std::vector<InkMark> findInkMarks(Pix* grey, int threshold, std::vector<InkRun>* runs) {
  return findInkMarks(grey, {0, 0, static_cast<int>(pixGetWidth(grey)), pixGetHeight(grey)},
                      threshold, runs);
}

std::vector<InkMark> findInkMarks(Pix* grey, const PixelBox& within, int threshold,
                                  std::vector<InkRun>* runsOut) {
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  // Each far edge is clamped against its already clamped near edge, so a rectangle off the image
  // or turned inside out scans nothing.
  const int left = std::clamp(within.left, 0, width);
  const int right = std::clamp(within.right, left, width);
  const int top = std::clamp(within.top, 0, height);
  const int bottom = std::clamp(within.bottom, top, height);
  const l_uint32* data = pixGetData(grey);
  const int wordsPerLine = pixGetWpl(grey);

  std::vector<InkRun> runs;
  std::vector<std::uint32_t> parent;
  std::size_t previousBegin = 0, previousEnd = 0;
  for (int y = top; y < bottom; ++y) {
    const l_uint32* line = data + static_cast<std::size_t>(y) * wordsPerLine;
    const std::size_t begin = runs.size();
    for (int x = left; x < right;) {
      if (GET_DATA_BYTE(line, x) >= threshold) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < right && GET_DATA_BYTE(line, x) < threshold) ++x;
      const auto index = static_cast<std::uint32_t>(runs.size());
      runs.push_back({y, start, x, index});
      parent.push_back(index);
    }
    // Runs of the row above touch a run when they overlap it or meet it at a corner.
    std::size_t above = previousBegin;
    // Both rows' runs are ordered by column, so `above` only moves forward. The inner loop uses
    // its own index because one wide run above may touch several below. Right edges are exclusive,
    // so equality is a corner contact: [2, 5) above and [5, 8) below are joined.
    for (std::size_t r = begin; r < runs.size(); ++r) {
      while (above < previousEnd && runs[above].right < runs[r].left) ++above;
      for (std::size_t a = above; a < previousEnd && runs[a].left <= runs[r].right; ++a) {
        join(parent, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(r));
      }
    }
    // A row without ink leaves an empty range here, so runs on either side of it are not joined.
    previousBegin = begin;
    previousEnd = runs.size();
  }

  std::vector<InkMark> marks;
  std::vector<std::uint32_t> markOfRoot(runs.size(), UINT32_MAX);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::uint32_t at = root(parent, static_cast<std::uint32_t>(r));
    InkRun& run = runs[r];
    if (markOfRoot[at] == UINT32_MAX) {
      markOfRoot[at] = static_cast<std::uint32_t>(marks.size());
      // Starts at 0 pixels because the shared lines below count this first run too.
      marks.push_back({{run.left, run.y, run.right, run.y + 1}, 0});
    }
    InkMark& mark = marks[markOfRoot[at]];
    mark.box = unite(mark.box, {run.left, run.y, run.right, run.y + 1});
    mark.pixels += run.right - run.left;
    run.mark = markOfRoot[at];
  }
  if (runsOut) *runsOut = std::move(runs);
  return marks;
}

}  // namespace ostrel::ocr::tesseract
