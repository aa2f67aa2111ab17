/*
 * Runs the commands that ask the helper for its state or for the text of one image. An image is
 * read and checked first; then recognize hands it to the helper, or with --local to this process's
 * engine, and both ways give a Response, so the steps after it hardly depend on which was used. A
 * reply that is not ok becomes a Failure through refused. One without text is searched for a
 * recognition error before it counts as an image with no text.
 */
#include "HelperCommands.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <vector>

#include "Clipboard.h"
#include "Drawing.h"
#include "HelperCheck.h"
#include "HelperImageRecognizer.h"
#include "ImageCodec.h"
#include "ImageInput.h"
#include "LocalWarmUp.h"
#include "OstrelOCRCore/FocusedWindowOCRService.h"
#include "OstrelOCRCore/HelperConnection.h"
#include "OstrelOCRCore/OstrelOCRHelperSupport.h"
#include "ReadingJSON.h"
#include "ReadingOutput.h"
#include "RecognitionFailure.h"
#include "ostrel/AtomicFile.h"

using namespace OstrelOCRHelperSupport;
using namespace FocusedWindowOCRService;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void printStatus(const Response& response) {
  std::cout << "ready=" << (response.ready.value_or(false) ? "true" : "false")
            << " state=" << (response.state ? toString(*response.state) : "unknown");
  if (response.errorDomain) std::cout << " errorDomain=" << *response.errorDomain;
  if (response.errorCode) std::cout << " errorCode=" << *response.errorCode;
  std::cout << "\n";
}

// Maps the helper's error word to a Failure. recognitionFailure has to yield one for
// language_unavailable, as its result is dereferenced directly.
Failure refused(const Response& response, const Options& options) {
  const std::string word = response.error.value_or("unknown");
  if (word == "timeout") {
    return Failure{exitTimedOut, "timeout", "the helper gave up: its time limit passed",
                   response.errorDomain, response.errorCode};
  }
  if (word == "language_unavailable") return *recognitionFailure(word, 0, options);
  return Failure{exitFailed, "helper_refused", "the helper refused the request: " + word,
                 response.errorDomain, response.errorCode};
}

// Takes the bitmap by value because the boxes are drawn into it. Lines without a rectangle get no
// box.
std::optional<Failure> writeAnnotated(Bitmap bitmap, const Response& response,
                                      const std::string& file) {
  std::vector<NormalizedRect> rects;
  for (const auto& rect :
       response.lineRects.value_or(std::vector<std::optional<NormalizedRect>>{})) {
    if (rect) rects.push_back(*rect);
  }
  strokeNormalizedRects(bitmap, rects);
  auto encoded = encodePNG(bitmap);
  const std::string_view bytes(encoded ? reinterpret_cast<const char*>(encoded->data()) : "",
                               encoded ? encoded->size() : 0);
  // A failed encoding gives the same failure as a failed write; testing it first keeps an empty
  // file from being written.
  if (!encoded || !ostrel::writeFileAtomically(file, bytes)) {
    return Failure{exitIOError, "write_failed", "cannot write " + file};
  }
  return std::nullopt;
}

// The reply of the helper, or of this process's engine with --local, in the helper's form.
std::variant<Response, Failure> recognize(const Options& options, const Environment& environment,
                                          std::vector<std::uint8_t> png, double scale) {
  if (options.local) {
    if (auto failure = startLocalRecognizer(options, environment)) return *failure;
    // The warm-up is waited for under its own limit, so it takes nothing from --timeout-ms, which
    // is handed over only afterwards.
    if (auto failure = awaitLocalWarmUp(options.warmUpMs)) return *failure;
    const RecognitionReport report =
        recognizeEncodedImageReport(std::move(png), scale, options.timeoutMs).get();
    // ok is true even when the reading failed: the error then travels in errorDomain and errorCode
    // beside a missing text, and runRecognizeCommand looks for it there.
    Response response{.v = protocolVersion, .ok = true};
    if (report.context) {
      response.text = report.context->text;
      response.lineRects = report.context->lineRects;
      response.recognizer = report.context->recognizer;
      // Left out with --raw to match the helper's reply, as the helper is not asked for words
      // then.
      if (!options.raw) response.lineWords = report.context->lineWords;
    }
    response.accurateAttempts = report.accurateAttempts;
    response.errorDomain = report.errorDomain;
    response.errorCode = report.errorCode;
    response.ready = isVisionReady();
    response.state = recognitionState();
    return response;
  }
  if (auto failure = checkHelper(options)) return *failure;
  // The words are asked for only where they are printed: --raw shows the reply any client
  // gets.
  const RequestHeader header =
      recognizeRequest(static_cast<std::int64_t>(png.size()), scale, options.timeoutMs,
                       {.languages = options.languages.value_or(""), .words = options.json});
  // The wait is worked out from at most 3,600,000 ms, one hour, however large --timeout-ms is,
  // with ten seconds on top of what helperReplyWaitMs gives.
  const auto patience = std::chrono::milliseconds(helperReplyWaitMs(
                            std::min<std::int64_t>(options.timeoutMs, 3'600'000))) +
                        std::chrono::seconds(10);
  auto response = exchange(socketURL(options.channel), header, png, patience);
  if (!response) return helperUnavailable(options.channel, localizedDescription(response.error()));
  return *response;
}

}  // namespace

int runStatusCommand(const Options& options) {
  const std::string command(toString(options.command));
  auto response =
      exchange(socketURL(options.channel), RequestHeader{.v = protocolVersion, .cmd = command},
               std::nullopt, std::chrono::seconds(10));
  if (!response) {
    return report(helperUnavailable(options.channel, localizedDescription(response.error())),
                  options.json);
  }
  if (!response->ok) return report(refused(*response, options), options.json);
  if (options.raw) {
    std::cout << encodeJSON(*response).value_or("{}") << "\n";
  } else if (options.json) {
    std::cout << printed(statusJSON(*response)) << "\n";
  } else {
    printStatus(*response);
  }
  // The reply is already printed, so only the note and the exit status differ. ping is left out:
  // it succeeds whenever the reply is ok, poisoned or not.
  if (options.command != Command::ping && response->state == RecognitionState::poisoned) {
    std::cerr << "ostrel-ocr: the helper's accurate recogniser is poisoned; it reads at the fast "
                 "level only\n";
    return exitTimedOut;
  }
  return exitOK;
}

int runRecognizeCommand(const Options& options, const Environment& environment) {
  const auto start = Clock::now();
  // The input is checked before anything waits on a recogniser.
  auto input = readInputImage(*options.file);
  if (auto* failure = std::get_if<Failure>(&input)) return report(*failure, options.json);
  InputImage& image = std::get<InputImage>(input);
  const std::string name = *options.file == "-" ? "standard input" : *options.file;
  const double scale = options.scale.value_or(1);

  // Only the encoded bytes are moved away; the bitmap is still needed for its size and for
  // --annotate.
  auto answer = recognize(options, environment, std::move(image.png), scale);
  if (auto* failure = std::get_if<Failure>(&answer)) return report(*failure, options.json);
  const Response& response = std::get<Response>(answer);
  if (!response.ok) return report(refused(response, options), options.json);

  // Missing text alone is no error: when recognitionFailure finds none, the text becomes empty and
  // the image counts as holding no text.
  if (!response.text) {
    if (auto failure = recognitionFailure(response.errorDomain, response.errorCode, options)) {
      return report(*failure, options.json);
    }
  }
  const std::string text = response.text.value_or("");
  if (options.raw) {
    std::cout << encodeJSON(response).value_or("{}") << "\n";
    if (text.empty()) {
      std::cerr << "ostrel-ocr: no text found in " << name << "\n";
      return exitNoText;
    }
    return exitOK;
  }
  const Reading reading{
      .text = text,
      .lineRects = response.lineRects.value_or(std::vector<std::optional<NormalizedRect>>{}),
      .lineWords = response.lineWords.value_or(std::vector<std::vector<RecognizedWord>>{}),
      .recognizer = response.recognizer,
      .imageWidth = image.bitmap.width(),
      .imageHeight = image.bitmap.height(),
      .pointPixelScale = scale,
      .elapsedMs = millisecondsSince(start),
  };
  nlohmann::ordered_json object = readingJSON(reading);
  object["file"] = *options.file;
  std::optional<Failure> failure;
  // The bitmap is given away here, so its width and height have to be read before, as for reading
  // above. Copying is skipped when the annotated file failed, and an empty text leaves the
  // clipboard as it was.
  if (options.annotate)
    failure = writeAnnotated(std::move(image.bitmap), response, *options.annotate);
  if (!failure && options.copy && !text.empty()) failure = copyToClipboard(text, environment);
  return finishReading(options, std::move(object), text, name, std::move(failure));
}
