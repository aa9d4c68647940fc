// A run of option words under --json: everything the run prints is caught,
// and standard output gets one JSON document instead, with one result per
// option (kind, ok, message). The document parses whatever the run ends in.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/listing_json.h"
#include "cli/option_plan.h"
#include "modules/run_state.h"

namespace tolvex {

class JsonRun {
 public:
  JsonRun();  // from here on the console's messages are caught
  ~JsonRun();
  JsonRun(const JsonRun&) = delete;
  JsonRun& operator=(const JsonRun&) = delete;

  // Forgets what was caught so far (the banner).
  void DropCaught() { TakeCaught(); }
  // Before the option starts: remembers what the run's failures were.
  void OptionStarts(const RunContext& run);
  // The option is over: its result is what it printed and whether it failed.
  void OptionDone(const OptionPlan& plan, std::string_view word, RunContext& run, bool loop_ends);
  // The option stopped the run (a fatal error, no memory): its result is a
  // failure with what it printed before; the stop's reason is the "fatal".
  void OptionStopped(const OptionPlan& plan, std::string_view word);

  void SetImageName(std::string name) { image_name_ = std::move(name); }
  void SetImageChanged(bool changed) { image_changed_ = changed; }
  void SetFatal(std::string message) { fatal_ = std::move(message); }

  // Gives the console back and prints the document.
  void Finish(int exit_status, bool dry_run);

 private:
  std::string TakeCaught();
  Json ResultOf(const OptionPlan& plan, std::string_view word);

  std::FILE* capture_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::size_t taken_ = 0;
  unsigned failures_before_ = 0;
  bool image_changed_ = false;
  bool finished_ = false;
  std::string fatal_;
  std::string image_name_;
  Json results_ = Json::array();
};

}  // namespace tolvex
