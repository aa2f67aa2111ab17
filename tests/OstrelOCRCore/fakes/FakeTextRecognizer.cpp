/*
 * Plays the recogniser from a script: it records each call, may hold the pass, then answers from a
 * handler or a preset result. Tests set the script, let the engine call perform, and steer the
 * calls under way from outside. One mutex guards the whole state and one condition variable
 * carries every change, so wake-ups go to all waiters and each checks its own condition.
 */
#include "FakeTextRecognizer.h"

#include <chrono>
#include <utility>

namespace FocusedWindowOCRService::testing {

FakeTextRecognizer::FakeTextRecognizer()
    : stages_(std::vector<ComputeStage>{
          {"layoutAnalysis", {{ComputeDeviceKind::cpu, "cpu"}}},
          {"lineRecognition", {{ComputeDeviceKind::cpu, "cpu"}}},
      }) {}

std::shared_ptr<FakeTextRecognizer> FakeTextRecognizer::install() {
  auto fake = std::make_shared<FakeTextRecognizer>();
  setTextRecognizer(fake);
  return fake;
}

void FakeTextRecognizer::setStages(OCRResultOf<std::vector<ComputeStage>> stages) {
  std::lock_guard lock(mutex_);
  stages_ = std::move(stages);
}

// A pass held by stall() reads the result only after its release, so a result set meanwhile still
// reaches it.
void FakeTextRecognizer::setResult(RecognitionLevel level, OCRResultOf<Observations> result) {
  std::lock_guard lock(mutex_);
  levels_[level].result = std::move(result);
}

void FakeTextRecognizer::setHandler(RecognitionLevel level, Handler handler) {
  std::lock_guard lock(mutex_);
  levels_[level].handler = std::move(handler);
}

void FakeTextRecognizer::stall(RecognitionLevel level) {
  std::lock_guard lock(mutex_);
  levels_[level].stalled = true;
}

// Stays on for later passes too. A pass held this way ends through its control, and release() does
// not free it.
void FakeTextRecognizer::holdUntilStopped(RecognitionLevel level) {
  std::lock_guard lock(mutex_);
  levels_[level].holdsUntilStopped = true;
}

// Counts stopped passes since the fake was made, not those held now; false means the time ran out
// first.
bool FakeTextRecognizer::waitForStoppedPasses(RecognitionLevel level, std::size_t count,
                                              std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return levels_[level].stoppedPasses >= count; });
}

void FakeTextRecognizer::release(RecognitionLevel level) {
  {
    std::lock_guard lock(mutex_);
    levels_[level].stalled = false;
  }
  changed_.notify_all();
}

// Counts passes held right now, by stall() or by holdUntilStopped(). There is no time limit.
void FakeTextRecognizer::waitUntilStalled(RecognitionLevel level, std::size_t count) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return levels_[level].held >= count; });
}

std::vector<FakeTextRecognizer::Call> FakeTextRecognizer::calls(RecognitionLevel level) const {
  std::lock_guard lock(mutex_);
  const auto found = levels_.find(level);
  return found == levels_.end() ? std::vector<Call>{} : found->second.calls;
}

std::size_t FakeTextRecognizer::callCount(RecognitionLevel level) const {
  return calls(level).size();
}

std::size_t FakeTextRecognizer::stageQueries() const {
  std::lock_guard lock(mutex_);
  return stageQueries_;
}

OCRResultOf<std::vector<ComputeStage>> FakeTextRecognizer::supportedComputeStageDevices() {
  std::lock_guard lock(mutex_);
  ++stageQueries_;
  return stages_;
}

OCRResultOf<FakeTextRecognizer::Observations> FakeTextRecognizer::perform(
    const TextRecognitionRequest& request, const RecognitionInput& input,
    const RecognitionControl& control) {
  Handler handler;
  OCRResultOf<Observations> result;
  Call call{request,
            input.region.x,
            input.region.y,
            input.region.width,
            input.region.height,
            input.pixelsPerPoint,
            std::this_thread::get_id()};
  call.format = input.region.bitmap->format();
  {
    std::unique_lock lock(mutex_);
    Level& level = levels_[request.recognitionLevel];
    call.index = level.calls.size();
    // Recorded before any hold, so call counts include passes still waiting.
    level.calls.push_back(call);
    if (level.stalled) {
      ++level.held;
      changed_.notify_all();
      // The wait gives up the mutex, so release() and the setters can get in meanwhile.
      changed_.wait(lock, [&] { return !level.stalled; });
      --level.held;
    }
    if (level.holdsUntilStopped) {
      // Like the real recogniser's progress check: poll the control until it says stop.
      ++level.held;
      changed_.notify_all();
      while (!control.shouldStop()) changed_.wait_for(lock, std::chrono::milliseconds(1));
      --level.held;
      ++level.stoppedPasses;
      changed_.notify_all();
      // The same error whatever made the control say stop.
      return std::unexpected(errorCode(OCRError::timedOut));
    }
    handler = level.handler;
    result = level.result;
  }
  // Runs without the lock, so a handler may block or call back into the fake. A handler takes
  // precedence over the preset result.
  return handler ? handler(call) : result;
}

RecognizedTextObservation fakeObservation(std::string text, NormalizedRect box) {
  return RecognizedTextObservation{.boundingBox = box, .topCandidates = {std::move(text)}};
}

}  // namespace FocusedWindowOCRService::testing
