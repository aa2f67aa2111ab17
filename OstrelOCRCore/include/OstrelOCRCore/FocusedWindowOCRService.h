#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelOCRCore/OCRError.h"
#include "OstrelOCRCore/RecognitionRecords.h"

// Public operations of the OCR engine. Nothing here throws; failures travel inside reports.
namespace FocusedWindowOCRService {

// Readiness of the accurate level.
void startPrewarming();
bool isVisionReady();
RecognitionState recognitionState();
std::optional<std::string> recognitionErrorDomain();
std::optional<std::int64_t> recognitionErrorCode();

// Recognises an encoded image (PNG) within `timeoutMs`, in `languages` ("deu+eng"; empty for
// the default ones). The future always receives a report; a stop request on `stop` answers at
// once with the cancellation error's failure report.
std::future<RecognitionReport> recognizeEncodedImageReport(std::vector<std::uint8_t> bytes,
                                                           double pointPixelScale,
                                                           std::int64_t timeoutMs,
                                                           std::stop_token stop = {},
                                                           std::string languages = {});
std::future<std::optional<FocusedWindowContext>> recognizeEncodedImageContext(
    std::vector<std::uint8_t> bytes, double pointPixelScale, std::int64_t timeoutMs,
    std::stop_token stop = {});
std::future<std::optional<std::string>> recognizeEncodedImage(std::vector<std::uint8_t> bytes,
                                                              double pointPixelScale,
                                                              std::int64_t timeoutMs,
                                                              std::stop_token stop = {});

// Languages: Tesseract model names joined by '+', most important first ("deu+eng").
// Why a recognition in `languages` cannot run here (a model that is not installed, a name
// that is not one), or nothing when it can. Empty `languages` stands for the default ones.
std::optional<std::string> recognitionLanguagesProblem(std::string_view languages);

// What the decoded and prepared images of all encoded-image recognitions in flight may hold
// at once, in bytes (1 GiB unless set). A request past it waits for its share within its own
// time limit.
void setWorkMemoryBudget(std::uint64_t bytes);

// Hook through which an embedding application sends captures to another process (the OCR
// helper) instead of recognising them here. Set it before any capture starts.
using RemoteImageRecognizer = std::function<std::future<RecognitionReport>(
    std::vector<std::uint8_t> png, double pointPixelScale, std::int64_t timeoutMs)>;
void setRemoteImageRecognizer(RemoteImageRecognizer recognizer);
const RemoteImageRecognizer& remoteImageRecognizer();

}  // namespace FocusedWindowOCRService
