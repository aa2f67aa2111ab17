// Plays many kinds of client against one real OCR helper and prints what the helper holds
// (memory, threads, descriptors) and how fast it answers pings, at the start, at the peak and
// at the end, plus the issue's single-figure checks. Never part of the tests.
//
//   ocr-helper-soak --helper PATH --samples DIR [--rounds N] [--tesseract PATH]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OstrelOCRCore/HelperConnection.h"
#include "ProcessStats.h"
#include "SoakClient.h"
#include "SoakProcesses.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using soak::Bytes;
using soak::HelperProcess;
using soak::Monitor;

// Measures one helper under load: it is warmed up and read once, put through single cases and then
// through rounds of sixteen mixed clients, and read again to see whether memory, threads and
// descriptors came back. A monitor records peaks and a probe thread pings throughout, so a case
// that wants its own figures first resets the one or empties the other. Afterwards come a
// comparison with the tesseract command and a second helper in the same home that displaces the
// first. Targets are printed next to the figures and do not affect the exit status.
struct Options {
  std::string helper;
  fs::path samples;
  // Each round starts 16 clients, so the default makes 2400 requests.
  int rounds = 150;
  std::string tesseract = "tesseract";
};

void line(const std::string& text) {
  std::cout << text << std::endl;
}

std::string fixed(double value, int decimals = 1) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Sorts its own copy and rounds the position down, without interpolation: of ten values, 0.5 gives
// position 4, the fifth smallest, and 0.99 gives position 8, the ninth. No values give 0.
double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

// Pings every 25 ms from its own thread; the latencies since the last take().
class PingProbe {
 public:
  explicit PingProbe(fs::path socket)
      : socket_(std::move(socket)), thread_([this](std::stop_token stop) { run(stop); }) {}
  // Hands over the latencies and leaves the list empty in one step under the lock, so no ping is
  // lost or counted twice. Calling it and dropping the result starts a new measurement.
  std::vector<double> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(latencies_, {});
  }
  // Counts from the start of the probe; take() does not reset it.
  int failures() const { return failures_; }
  // Waits for a ping in progress to end. The joinable check allows a second call, and the
  // destructor after it.
  void stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run(std::stop_token stop) {
    while (!stop.stop_requested()) {
      // The ping runs outside the lock, so a slow helper does not hold up take().
      if (auto ms = soak::ping(socket_)) {
        std::lock_guard lock(mutex_);
        latencies_.push_back(*ms);
      } else {
        ++failures_;
      }
      // The pause follows the ping, so the real interval is 25 ms plus the time of the ping, and
      // slow answers make for fewer samples.
      std::this_thread::sleep_for(25ms);
    }
  }
  fs::path socket_;
  std::mutex mutex_;
  std::vector<double> latencies_;
  std::atomic<int> failures_ = 0;
  // Declared last, so that the thread starts after the mutex and the list it uses and is joined
  // before they go.
  std::jthread thread_;
};

// Blocks until all jobs have ended, as the vector joins its threads when destroyed. The jobs may
// therefore refer to the caller's locals.
void runTogether(std::vector<std::function<void()>> jobs) {
  std::vector<std::jthread> threads;
  for (auto& job : jobs) threads.emplace_back(std::move(job));
}

std::string pingFigures(const std::vector<double>& latencies) {
  return "pings=" + std::to_string(latencies.size()) +
         " p50Ms=" + fixed(percentile(latencies, 0.5)) +
         " p99Ms=" + fixed(percentile(latencies, 0.99));
}

struct Sample {
  std::string name;
  Bytes png;
  double scale = 1;
  std::int64_t pixels = 0;
};

std::vector<Sample> loadSamples(const fs::path& folder) {
  std::vector<Sample> samples;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".png") continue;
    Sample sample{entry.path().stem().string(), soak::readFile(entry.path())};
    // In a PNG the width stands at byte 16 and the height at byte 20, after the signature and the
    // start of the first chunk. Reading both takes 24 bytes.
    if (sample.png.size() < 24) continue;
    // PNG numbers have their highest byte first: 00 00 05 00 is 1280. Each byte is widened before
    // the shift, so a high first byte cannot overflow an int.
    auto be32 = [&](std::size_t at) {
      return std::int64_t{sample.png[at]} << 24 | std::int64_t{sample.png[at + 1]} << 16 |
             std::int64_t{sample.png[at + 2]} << 8 | std::int64_t{sample.png[at + 3]};
    };
    sample.pixels = be32(16) * be32(20);
    sample.scale = sample.name.find("_2x") != std::string::npos ? 2 : 1;
    samples.push_back(std::move(sample));
  }
  // A directory is listed in no fixed order. Sorting makes the picks by index below the same in
  // every run over the same folder.
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.name < b.name; });
  return samples;
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--helper") options.helper = argv[i + 1];
    if (key == "--samples") options.samples = argv[i + 1];
    if (key == "--rounds") options.rounds = std::atoi(argv[i + 1]);
    if (key == "--tesseract") options.tesseract = argv[i + 1];
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  if (options.helper.empty() || options.samples.empty()) {
    std::cerr << "usage: ocr-helper-soak --helper PATH --samples DIR [--rounds N]\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::vector<Sample> samples = loadSamples(options.samples);
  if (samples.empty()) {
    std::cerr << "no samples in " << options.samples << "\n";
    return 2;
  }
  // A reference into `samples`, as is `normal` below, so the vector must not change from here on.
  const Sample& largest =
      *std::max_element(samples.begin(), samples.end(),
                        [](const Sample& a, const Sample& b) { return a.pixels < b.pixels; });
  // The everyday request: a dialog at 1x when the set has one, else the set's smallest image.
  auto dialog = std::find_if(samples.begin(), samples.end(), [](const Sample& s) {
    return s.name == "prefs_dialog_light_1x" || s.name == "dialog_prefs_light_a_1x";
  });
  if (dialog == samples.end()) {
    dialog = std::min_element(samples.begin(), samples.end(),
                              [](const Sample& a, const Sample& b) { return a.pixels < b.pixels; });
  }
  const Sample& normal = *dialog;

  char homeTemplate[] = "/tmp/ostrel-soak-XXXXXX";
  const fs::path home = ::mkdtemp(homeTemplate);
  const fs::path socket = home / "data/ostrel-dev/OCRHelper/ocr-helper.sock";
  const fs::path pidFile = home / "data/ostrel-dev/OCRHelper/ocr-helper.pid";
  auto helper = std::make_unique<HelperProcess>(std::vector<std::string>{options.helper}, home);
  // Waits up to about 20 s for the helper to write its pid file, before the first request goes to
  // the socket.
  for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(10ms);
  (void)OstrelOCRHelperSupport::exchange(socket, {.v = 2, .cmd = "prewarm"}, std::nullopt, 10s);
  for (int i = 0; i < 600; ++i) {
    auto status =
        OstrelOCRHelperSupport::exchange(socket, {.v = 2, .cmd = "ready"}, std::nullopt, 10s);
    // A reply without the ready field counts as not ready. After 600 tries the run goes on all the
    // same.
    if (status && status->ready.value_or(false)) break;
    std::this_thread::sleep_for(100ms);
  }
  line("soak helper pid=" + std::to_string(helper->pid()) +
       " samples=" + std::to_string(samples.size()) + " largest=" + largest.name);

  // Warm-up: every sample once, then sixteen at once, so that everything the helper keeps
  // for good (models, pools, arenas) exists before the start figures.
  for (const Sample& sample : samples) soak::recognize(socket, sample.png, 30'000, sample.scale);
  {
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < 16; ++i) {
      const Sample& sample = samples[static_cast<std::size_t>(i) % samples.size()];
      // `sample` refers to an element of the vector, not to a loop local, so the job may use it
      // after this pass of the loop has ended.
      jobs.push_back([&] { soak::recognize(socket, sample.png, 30'000, sample.scale); });
    }
    runTogether(std::move(jobs));
  }
  std::this_thread::sleep_for(1s);
  // Taken before the probe starts, so its connections are not part of the figures that the end is
  // compared with.
  const ProcessStats start = processStats(helper->pid());
  line("soak start " + describe(start));

  Monitor monitor(helper->pid());
  PingProbe probe(socket);

  // Hostile images: three of each at once.
  monitor.reset();
  {
    const ProcessStats before = processStats(helper->pid());
    std::vector<std::function<void()>> jobs;
    for (int copy = 0; copy < 3; ++copy) {
      for (const Bytes& file : soak::hostilePNGs()) {
        // Each job holds its own copy of the file and so does not depend on the list the loop
        // walks through.
        jobs.push_back([&socket, file] { soak::recognize(socket, file, 8000, 1); });
      }
    }
    runTogether(std::move(jobs));
    const ProcessStats peak = monitor.peakSinceReset();
    line("target hostile-pngs files=" + std::to_string(3 * soak::hostilePNGs().size()) +
         " baselineMB=" + std::to_string(before.rssKB / 1024) +
         " peakMB=" + std::to_string(peak.rssKB / 1024) +
         " deltaMB=" + std::to_string((peak.rssKB - before.rssKB) / 1024) + " (target < 50)");
  }

  // Ten clients that announce 80 MB, send 1 MB and stall.
  monitor.reset();
  {
    const ProcessStats before = processStats(helper->pid());
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < 10; ++i) {
      // Ten clients send 10 MB in all but announce 800 MB. Growth below 20 MB is only possible
      // when memory follows the bytes received and not the size announced.
      jobs.push_back([&] { soak::stall(socket, 79'999'999, 1'000'000, 2s); });
    }
    runTogether(std::move(jobs));
    const ProcessStats peak = monitor.peakSinceReset();
    line("target stalled-announcements clients=10 announcedMB=80 sentMB=1 baselineMB=" +
         std::to_string(before.rssKB / 1024) + " peakMB=" + std::to_string(peak.rssKB / 1024) +
         " deltaMB=" + std::to_string((peak.rssKB - before.rssKB) / 1024) + " (target < 20)");
  }

  // A 250 ms request on the largest sample, then at once a normal one, against the normal
  // one on an idle helper.
  {
    std::vector<double> idle, behind;
    for (int i = 0; i < 5; ++i) {
      // The pause keeps one request from running into the next, so these times are those of an
      // idle helper.
      std::this_thread::sleep_for(500ms);
      if (auto ms = soak::recognize(socket, normal.png, 30'000, normal.scale)) idle.push_back(*ms);
    }
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(500ms);
      // The result is dropped: the short limit is there to leave work behind. The normal request
      // follows at once, so whatever still runs for the abandoned one shows up in its time.
      soak::recognize(socket, largest.png, 250, largest.scale);
      if (auto ms = soak::recognize(socket, normal.png, 30'000, normal.scale)) {
        behind.push_back(*ms);
      }
    }
    // Medians keep a single slow request from deciding the ratio: 100 ms idle and 120 ms behind
    // give 1.20, just within the target.
    line("target after-abandoned idleMs=" + fixed(median(idle)) +
         " secondMs=" + fixed(median(behind)) +
         " ratio=" + fixed(median(behind) / median(idle), 2) + " (target <= 1.2)");
  }

  // Pings while eight recognitions run.
  {
    std::this_thread::sleep_for(500ms);
    // Throws away the pings of the earlier cases, so the percentiles below cover the eight
    // recognitions alone.
    probe.take();
    std::vector<std::function<void()>> jobs;
    for (int i = 0; i < 8; ++i) {
      const Sample& sample = samples[static_cast<std::size_t>(i * 2) % samples.size()];
      jobs.push_back([&] { soak::recognize(socket, sample.png, 30'000, sample.scale); });
    }
    runTogether(std::move(jobs));
    line("target ping-during-8-recognitions " + pingFigures(probe.take()) + " (target p99 < 20)");
  }

  // The soak: rounds of sixteen clients at once, of every kind.
  monitor.reset();
  std::vector<double> allPings = probe.take();
  const std::vector<Bytes> malformed = soak::malformedFrames();
  const std::vector<Bytes> hostile = soak::hostilePNGs();
  std::atomic<int> requests = 0;
  const auto soakStart = Clock::now();
  for (int round = 0; round < options.rounds; ++round) {
    std::vector<std::function<void()>> jobs;
    for (int slot = 0; slot < 16; ++slot) {
      // Sixteen is twice eight, so the kind depends on the slot alone and every round holds two
      // clients of each kind.
      const int kind = (round * 16 + slot) % 8;
      // The sample moves on with the round, so a slot that keeps its kind still meets other
      // images: slot 0 takes sample 0 first and sample 1 in the next round.
      const Sample& sample = samples[static_cast<std::size_t>(round + slot) % samples.size()];
      // kind and slot are copied because they change or end before the job runs. The round can be
      // taken by reference, since runTogether returns before it advances.
      jobs.push_back([&, kind, slot] {
        ++requests;
        switch (kind) {
          case 0:
          // Kind 0 has time to finish, while kind 1 gets 400 ms, so on slower images it adds
          // abandoned work to the mix.
          case 1: soak::recognize(socket, sample.png, kind == 0 ? 8000 : 400, sample.scale); break;
          case 2:
          case 3:
            soak::sendRaw(socket,
                          malformed[static_cast<std::size_t>(round + slot) % malformed.size()]);
            break;
          case 4: soak::stall(socket, 79'999'999, 64 * 1024, 300ms); break;
          case 5: {
            const std::string header =
                R"({"v":2,"cmd":"recognize","timeoutMs":4000,"pngByteCount":)" +
                std::to_string(sample.png.size()) + "}";
            soak::killedMidRequest(socket, soak::frame(header, sample.png), 150ms);
            break;
          }
          case 6:
            soak::recognize(socket, hostile[static_cast<std::size_t>(slot) % hostile.size()], 2000,
                            1);
            break;
          default: soak::ping(socket);
        }
      });
    }
    runTogether(std::move(jobs));
    auto pings = probe.take();
    allPings.insert(allPings.end(), pings.begin(), pings.end());
    if ((round + 1) % 25 == 0) {
      line("soak progress round=" + std::to_string(round + 1) + " " +
           describe(processStats(helper->pid())));
    }
  }
  const double soakSeconds = std::chrono::duration<double>(Clock::now() - soakStart).count();
  // Read as soon as the rounds end, so that the peak belongs to the soak and not to the steps
  // after it.
  const ProcessStats peak = monitor.peakSinceReset();
  auto pings = probe.take();
  allPings.insert(allPings.end(), pings.begin(), pings.end());
  probe.stop();
  std::this_thread::sleep_for(3s);  // abandoned passes and connection threads wind down
  // The probe has stopped by now, so this reading is taken under the same conditions as the one at
  // the start.
  const ProcessStats end = processStats(helper->pid());
  line("soak rounds=" + std::to_string(options.rounds) +
       " requests=" + std::to_string(requests.load()) + " seconds=" + fixed(soakSeconds));
  line("soak peak " + describe(peak));
  // Memory may end somewhat higher, 400 MB growing to 500 gives 1.25, but threads and descriptors
  // must be back at or below their starting numbers.
  line("soak end " + describe(end) +
       " rssRatio=" + fixed(static_cast<double>(end.rssKB) / static_cast<double>(start.rssKB), 2) +
       " (target <= 1.3) threadsBack=" + (end.threads <= start.threads ? "yes" : "no") +
       " fdsBack=" + (end.descriptors <= start.descriptors ? "yes" : "no"));
  line("soak ping " + pingFigures(allPings) + " failures=" + std::to_string(probe.failures()));

  // The tesseract command line on the normal sample, the peer for the helper's own latency.
  {
    const fs::path file = options.samples / (normal.name + ".png");
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
      const auto began = Clock::now();
      // The dash sends the text to standard output, which is thrown away. The time includes
      // starting the program, which the running helper does not have to do.
      const std::string command = options.tesseract + " '" + file.string() + "' - >/dev/null 2>&1";
      // When the command cannot be run or fails, no more times are taken; if there are none at
      // all, the comparison line is left out.
      if (std::system(command.c_str()) != 0) break;
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
    std::vector<double> helperTimes;
    for (int i = 0; i < 3; ++i) {
      if (auto ms = soak::recognize(socket, normal.png, 30'000, normal.scale)) {
        helperTimes.push_back(*ms);
      }
    }
    if (!times.empty()) {
      line("peer tesseract-cli sample=" + normal.name + " cliMs=" + fixed(median(times)) +
           " helperMs=" + fixed(median(helperTimes)) +
           " ratio=" + fixed(median(helperTimes) / median(times), 2));
    }
  }

  // A second start takes the socket over; the first must be gone within 3 s.
  {
    // Uses the same home as the first helper, and so the same socket and pid file.
    HelperProcess second({options.helper}, home);
    const auto began = Clock::now();
    const std::string expected = std::to_string(second.pid()) + "\n";
    // The takeover counts as done when the pid file holds the second helper's number and a
    // newline. It is polled every 5 ms, for about 10 s at most.
    for (int i = 0; i < 2000; ++i) {
      const Bytes written = soak::readFile(pidFile);
      if (std::string(written.begin(), written.end()) == expected) break;
      std::this_thread::sleep_for(5ms);
    }
    const double takeoverMs =
        std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    // Measured after the takeover, so the two figures do not overlap. An empty result, no exit
    // within 20 s, is printed as "never".
    auto gone = helper->waitForExit(20s);
    line("target displaced-exit takeoverMs=" + fixed(takeoverMs) + " goneAfterTakeoverMs=" +
         (gone ? fixed(*gone) : std::string("never")) + " (target < 3000)");
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return 0;
}
