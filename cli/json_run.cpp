/*
 * Catches a run's console output in memory and gives one JSON document on standard output in its
 * place. The constructor points the console at a memory stream. OptionStarts goes before an option
 * and OptionDone or OptionStopped after it; these cut the caught text into messages and append to
 * results_. Finish takes the text left over, gives the console back and writes the document, so it
 * comes after the last option.
 */
#include "cli/json_run.h"

#include <cstdlib>

#include "base/console.h"
#include "base/kinds.h"
#include "cli/json_text.h"
#include "cli/picture_list.h"

namespace tolvex {
namespace {

// Without the trailing line ends and blanks a message carries.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == '\n') ++start;
  return text.substr(start);
}

}  // namespace

JsonRun::JsonRun() {
  capture_ = open_memstream(&buffer_, &size_);
  if (capture_ != nullptr) ConsoleUse(capture_, ConsoleMode{});
}

JsonRun::~JsonRun() {
  // The console has to let go of capture_ before the stream is closed; after Finish it already
  // has.
  if (!finished_) ConsoleUse(stdout, DetectConsoleMode(stdout));
  if (capture_ != nullptr) std::fclose(capture_);
  // open_memstream leaves the buffer to its user to free, and only after fclose, which may still
  // move it.
  std::free(buffer_);
}

std::string JsonRun::TakeCaught() {
  if (capture_ == nullptr) return {};
  ConsoleFlush();
  // buffer_ and size_ are up to date only after a flush of the stream.
  std::fflush(capture_);
  // Text already taken stays in the stream, so taken_ marks where the new text begins: with 40
  // bytes taken and 55 written, this gives the last 15.
  std::string text(buffer_ + taken_, size_ - taken_);
  taken_ = size_;
  return text;
}

void JsonRun::OptionStarts(const RunContext& run) {
  TakeCaught();  // the banner and what came before belong to no option
  failures_before_ = run.failures;
}

void JsonRun::OptionDone(const OptionPlan& plan, std::string_view word, RunContext& run,
                         bool loop_ends) {
  const std::string message = TakeCaught();
  // "/err" where an option word may stand is no option.
  if (plan.action == OptionAction::kStop && WordEquals(word, "/err")) return;
  Json result = ResultOf(plan, word);
  const bool not_run = plan.action == OptionAction::kStop;
  // With 2 failures at OptionStarts, 2 now means ok and 3 means not ok.
  result["ok"] = !not_run && run.failures == failures_before_;
  if (plan.action == OptionAction::kDisplay) {
    // The listing as data rather than the text it printed.
    result["message"] = nullptr;
    result["listing"] = ListingWithPicturesJson(run.image, run.layout, run.codec);
  } else if (not_run && Trimmed(message).empty()) {
    result["message"] = "not an option that can run here";
  } else {
    result["message"] = Latin1Text(Trimmed(message));
  }
  result["ends_the_options"] = loop_ends;
  results_.push_back(std::move(result));
}

Json JsonRun::ResultOf(const OptionPlan& plan, std::string_view word) {
  Json result;
  result["option_word"] = Latin1Text(word);
  const ModuleKind* row = KindByCode(plan.kind);
  result["kind"] = row != nullptr ? Json(ReportedKindName(plan.kind)) : Json();
  result["argument"] = plan.rom_file_name.empty() ? Json() : Json(Latin1Text(plan.rom_file_name));
  return result;
}

void JsonRun::OptionStopped(const OptionPlan& plan, std::string_view word) {
  const std::string message = Trimmed(TakeCaught());
  Json result = ResultOf(plan, word);
  result["ok"] = false;
  result["message"] = message.empty() ? Json() : Json(Latin1Text(message));
  result["ends_the_options"] = true;
  results_.push_back(std::move(result));
}

void JsonRun::Finish(int exit_status, bool dry_run) {
  // The flush in TakeCaught must still reach the capture, so the console goes back to stdout only
  // after it.
  const std::string rest = Trimmed(TakeCaught());
  ConsoleUse(stdout, DetectConsoleMode(stdout));
  finished_ = true;
  Json doc;
  doc["image"] = image_name_.empty() ? Json() : Json(Latin1Text(image_name_));
  doc["results"] = results_;
  doc["image_changed"] = image_changed_ && !dry_run;
  doc["dry_run"] = dry_run;
  // What the run printed outside any option: usage, a missing image, the
  // "/err" report, a failed write.
  doc["message"] = rest.empty() ? Json() : Json(Latin1Text(rest));
  doc["fatal"] = fatal_.empty() ? Json() : Json(Latin1Text(fatal_));
  doc["exit_status"] = exit_status;
  WriteJsonDocument(doc);
  ConsoleFlush();
}

}  // namespace tolvex
