#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "PaintRecorder.h"

// A window as a screenshot at a device pixel ratio, and the text runs the toolkit painted in
// that same frame.
struct WindowCapture {
  QImage image;
  std::vector<TextRun> runs;
};

// Lays the window out at its current logical size and renders it twice: into an image of
// size × ratio pixels and onto a recorder of the same size and ratio.
WindowCapture captureWindow(QWidget& window, double ratio);
