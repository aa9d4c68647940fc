#include "cli/batch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "base/console.h"
#include "cli/complaint.h"
#include "cli/json_text.h"
#include "cli/read_only_image.h"
#include "disk/image_on_disk.h"

namespace tolvex {
namespace {

using Clock = std::chrono::steady_clock;

// A run this long says how far it is, on a terminal only.
constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kProgressStep = std::chrono::milliseconds(100);

// "tolvex: 1234/10000 images" on standard error, rewritten in place, when
// standard error is a terminal and the run has taken a while.
class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total)
      : total_(total), terminal_(ConsoleIsTerminal(ConsoleStream::kErr)), start_(Clock::now()) {}
  ~ProgressLine() { Clear(); }

  void Done(std::size_t count) {
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (now - start_ < kQuietTime || (shown_ && now - last_ < kProgressStep)) return;
    last_ = now;
    shown_ = true;
    ConsolePrintf(ConsoleStream::kErr, "\rtolvex: %zu/%zu images", count, total_);
  }
  // Before a message of its own on standard error, and at the end.
  void Clear() {
    if (!shown_) return;
    shown_ = false;
    ConsoleWrite(ConsoleStream::kErr, "\r\033[K");
  }

 private:
  std::size_t total_;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_;
};

std::optional<ImageBytes> ReadNamed(const std::string& name, bool dash_is_input,
                                    std::string& problem) {
  // A list's name is a path: a NUL byte would name another file.
  if (name.find('\0') != std::string::npos) {
    problem = "the name holds a NUL byte";
    return std::nullopt;
  }
  if (dash_is_input && name == kStandardInputImage) return ReadImageOrProblem(name, problem);
  return ReadImageFile(name, problem);
}

// {"schema_version", "file", the mode's fields, "exit_status"}.
Json LineDocument(const std::string& name, const Json& doc, int status) {
  Json line;
  line["file"] = Latin1Text(name);
  for (const auto& [key, value] : doc.items())
    if (key != "file" && key != "exit_status") line[key] = value;
  line["exit_status"] = status;
  return line;
}

}  // namespace

int RunOverImages(const BatchRun& batch, const ImageWork& work) {
  int worst = 0;
  ProgressLine progress(batch.names.size());
  std::size_t count = 0;
  for (const std::string& name : batch.names) {
    ImageReport report;
    std::string problem;
    {
      std::optional<ImageBytes> image = ReadNamed(name, count < batch.named, problem);
      if (image) report = work(*image, name);
    }  // the image goes before the next is read
    if (!problem.empty()) {
      report.status = 1;
      if (batch.json && batch.lines) report.doc = {{"error", Latin1Text(problem)}};
      // Said on standard error too, as the run of one image says it.
      progress.Clear();
      ConsoleFlush();
      Complain(name + ": " + problem);
    }
    worst = std::max(worst, report.status);
    if (batch.json && batch.lines)
      WriteJsonLine(LineDocument(name, report.doc, report.status));
    else if (batch.json && problem.empty())
      WriteJsonDocument(report.doc);
    else
      ConsoleWrite(report.text);
    progress.Done(++count);
  }
  progress.Clear();
  ConsoleFlush();
  return worst;
}

}  // namespace tolvex
