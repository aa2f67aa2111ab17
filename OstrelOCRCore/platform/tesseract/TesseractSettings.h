#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "RecognizerSeamTypes.h"

namespace ostrel::ocr::tesseract {

// Folder holding eng.traineddata: $OSTREL_TESSDATA_DIR, else Debian's tessdata folder.
std::filesystem::path tessdataDirectory();
// The models in `tessdata` (its *.traineddata files, orientation detection left out).
std::vector<std::string> installedModels(const std::filesystem::path& tessdata);
// What a reading that names no languages reads in: $OSTREL_OCR_LANGUAGES ("deu+eng") when it
// names installed models, else the user's locale's language where its model is installed,
// then English.
std::string defaultLanguages(const std::filesystem::path& tessdata);
// Instances in the pool: $OSTREL_OCR_WORKERS (1 to 64), else the processors this process may
// use, up to 8.
int poolSize();
// Keeps OpenMP inside Tesseract to the calling thread. Separate instances on separate threads
// scale far better than OpenMP's threads inside one instance, which burn CPU for little gain.
// Call on every thread before it enters Tesseract.
void limitOpenMPToCallingThread();

}  // namespace ostrel::ocr::tesseract
