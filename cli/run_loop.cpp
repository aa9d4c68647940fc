// The run of tolvex: banner, image, one option after another against the one
// open image, then the "/err" report and the checksum pass.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "base/kinds.h"
#include "base/standard_streams.h"
#include "cli/command_line.h"
#include "cli/complaint.h"
#include "cli/dry_run.h"
#include "cli/image_session.h"
#include "cli/json_document.h"
#include "cli/json_run.h"
#include "cli/linux_modes.h"
#include "cli/long_options.h"
#include "cli/messages_aside.h"
#include "cli/microcode_mode.h"
#include "cli/option_plan.h"
#include "cli/option_step.h"
#include "cli/run.h"
#include "cli/stop_report.h"
#include "cli/usage.h"
#include "disk/image_on_disk.h"
#include "image/checksums.h"
#include "image/image_bytes.h"
#include "image/layout.h"
#include "modules/run_state.h"
#include "modules/work_file_guard.h"

namespace tolvex {
namespace {

// How the option loop ended.
struct LoopEnd {
  bool unknown_word = false;  // it stopped at a word that is no option word
  // The last option was a release or extract of a kind without slots, whose
  // line the DOS grammar leaves open for what follows.
  bool line_open = false;
};

// Runs the options from the first option word on.
LoopEnd RunOptions(const std::vector<std::string>& args, const CommandLine& line, RunContext& run,
                   JsonRun* json) {
  LoopEnd end;
  bool& unknown_word = end.unknown_word;
  for (std::size_t index = line.first_option; index < args.size();) {
    run.option_index = index;
    OptionWord option_word;
    option_word.word = index == line.first_option ? line.first_word.word : args[index];
    option_word.group_number = line.first_word.number;
    option_word.banked_image = run.layout.banked_image;
    const OptionPlan plan = PlanOption(args, index, option_word);
    if (json != nullptr) json->OptionStarts(run);
    LoopStep step = LoopStep::kEndLoop;
    try {
      step = RunOption(plan, args[index], run, unknown_word);
    } catch (...) {
      if (json != nullptr) json->OptionStopped(plan, args[index]);
      throw;
    }
    if (json != nullptr) json->OptionDone(plan, args[index], run, step == LoopStep::kEndLoop);
    end.line_open =
        (plan.action == OptionAction::kRelease || plan.action == OptionAction::kExtract) &&
        ConsoleColumn() != 1;
    if (step == LoopStep::kEndLoop) break;
    index += plan.consumed;
  }
  return end;
}

void PrintErrorReport(const RunContext& run) {
  ConsoleWrite("\n");
  for (std::uint8_t kind = 1; kind <= kMaxKindCode; ++kind) {
    if (!run.failed_kinds.test(kind)) continue;
    ConsoleHighlightf("!!! Combine %s have some error.", ReportedKindName(kind).c_str());
    ConsoleWrite("\n");
  }
}

// The report, the checksums of a changed image, and the exit status. The
// changed image takes the place of the one on disk only here, after its
// checksums.
int EndRun(RunContext& run, ImageSession& session, const LoopEnd& loop, bool dry_run,
           JsonRun* json) {
  const bool unknown_word = loop.unknown_word;
  const bool failed = run.failed_kinds.any();
  if (run.err_requested && failed)
    PrintErrorReport(run);  // its first line end ends an open line
  else if (loop.line_open && json == nullptr)
    ConsoleEndLine();  // a shell prompt or the dry run's line starts a row of its own
  bool write_failed = false;
  if (run.image_written && run.layout.writable) {
    const FinishedChange finished =
        FinishChangedImage(run, session, dry_run, [&](const FinishedChange& summed) {
          if (summed.status && dry_run) PrintDryRunLine(run.image_name, summed.changed);
        });
    if (json != nullptr) json->SetImageChanged(finished.committed);
    write_failed = !finished.status;
    if (write_failed) {
      if (finished.status.reason.empty())
        ConsoleHighlightf("Can't write %s file", run.image_name.c_str());
      else
        ConsoleHighlightf("Can't write %s file: %s", run.image_name.c_str(),
                          finished.status.reason.c_str());
      ConsoleWrite("\n");
    }
  } else {
    EndUnchanged(session);
    if (dry_run) PrintDryRunLine(run.image_name, 0);
  }
  ConsoleFlush();
  if (write_failed) return 1;
  return run.err_requested && (failed || unknown_word) ? 1 : 0;
}

// Whether an option word of the run may change the image: only such a run
// locks the image and prepares a copy; the others open it read-only.
bool RunMayChange(const std::vector<std::string>& args, const CommandLine& line) {
  for (std::size_t index = line.first_option; index < args.size();) {
    OptionWord option_word;
    option_word.word = index == line.first_option ? line.first_word.word : args[index];
    option_word.group_number = line.first_word.number;
    option_word.banked_image = true;  // "/btvga" is a change wherever it can run
    const OptionPlan plan = PlanOption(args, index, option_word);
    if (plan.action == OptionAction::kAdd || plan.action == OptionAction::kRelease) return true;
    if (plan.action == OptionAction::kStop || plan.action == OptionAction::kParameterError)
      return false;
    index += plan.consumed;
  }
  return false;
}

FatalException OutOfMemory(const std::string& image_name) {
  FatalException fatal("Out of memory");
  fatal.SetImage(image_name);
  return fatal;
}

int Stop(bool err_requested) {
  ConsoleFlush();
  return err_requested ? 1 : 0;
}

// The option words' run; with json set, its results go into that document.
int RunWords(const std::string& program, const std::vector<std::string>& args, char** envp,
             const LongOptions& options, JsonRun* json, MemoryImage* memory) {
  if (!options.quiet) PrintBanner();
  if (json != nullptr) json->DropCaught();
  const CommandLine line = ReadCommandLine(args, envp);
  switch (line.outcome) {
    case CommandLine::Outcome::kNoImageName:
      ConsoleWrite("Not settype so unknow BIOS file name...");
      return Stop(line.err_requested);
    case CommandLine::Outcome::kUsage:
      PrintUsage(program);
      ConsoleFlush();
      return 0;
    case CommandLine::Outcome::kRun:
      break;
  }

  RunContext run;
  run.image_name = line.image_name;
  run.err_requested = line.err_requested;
  run.group_number = static_cast<std::int16_t>(line.first_word.number.value_or(0));
  run.forced_logo_signature = options.logo_signature;
  run.forced_epa_form = options.epa_form;
  run.fit = options.fit;
  run.dither = options.dither;
  run.preview_path = options.preview.value_or("");
  run.force = options.force;
  run.fix_rom_checksum = options.fix_rom_checksum;
  run.dry_run = options.dry_run;
  run.quiet = options.quiet;
  run.slot_answer = options.slot;
  run.extract_name_answer = options.output;
  ImageSession session;
  session.backup_suffix = options.backup;
  // A run in memory works in the caller's result buffer and gives it back
  // however the run ends.
  GiveBackImage give_back{memory, run};
  if (memory != nullptr) {
    OpenMemorySession(run, session, memory->as_read, std::move(memory->result));
  } else {
    const ImageUse use = RunMayChange(args, line) ? ImageUse::kChange : ImageUse::kRead;
    const SessionOpening opened =
        OpenImageSession(run, session, use, !options.no_wait, options.dry_run);
    if (opened.failure == LoadFailure::kNotFound) {
      ConsolePrintf("%s file not found", run.image_name.c_str());
      return Stop(line.err_requested);
    }
    if (opened.failure != LoadFailure::kNone) {
      ConsoleHighlightf("Can't open %s file: %s", run.image_name.c_str(), opened.problem.c_str());
      ConsoleWrite("\n");
      return Stop(line.err_requested);
    }
  }
  if (json != nullptr) json->SetImageName(run.image_name);
  LoopEnd loop;
  try {
    loop = RunOptions(args, line, run, json);
  } catch (FatalException& fatal) {
    fatal.SetImage(run.image_name);
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(run.image_name);
  }
  int status = 1;
  try {
    status = EndRun(run, session, loop, options.dry_run, json);
  } catch (FatalException& fatal) {
    fatal.SetImage(run.image_name);
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(run.image_name);  // before the commit, or after it (see ImageCommitted)
  }
  give_back.ended = true;
  return status;
}

// With memory set, the run works on those bytes instead of the named file,
// and only the option words' run is made. aside is made active when
// standard output is kept for an extracted module; the caller keeps it to
// the end, so that a fatal stop is reported on standard error too.
int Run(int argc, char** argv, char** envp, MemoryImage* memory,
        std::optional<MessagesAside>& aside) {
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "tolvex";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  // Without long options the run is the DOS grammar's alone.
  const LongOptions options = ReadLongOptions(args);
  ConsoleChooseColour(options.colour);
  ForgetComplaints();
  ForgetJsonDocument();
  ForgetCommittedImage();
  NoteJsonDocumentOwed(options.json);
  if (options.given && memory == nullptr) {
    if (const std::optional<int> status = RunLinuxMode(options, args, envp)) return *status;
  } else if (const std::optional<int> status = CheckPlainOrMemoryRun(options, args, envp, memory)) {
    return *status;
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(options.rest));
  if (memory == nullptr && options.output == kStandardOutputName) aside.emplace(true);
  if (!options.json) return RunWords(program, args, envp, options, nullptr, memory);
  // The document must come out whatever the run ends in.
  JsonRun json;
  int status = 1;
  try {
    status = RunWords(program, args, envp, options, &json, memory);
  } catch (const FatalException& fatal) {
    json.SetFatal(fatal.message());
  } catch (const std::bad_alloc&) {
    json.SetFatal("Out of memory");
  }
  if (ImageCommitted()) json.SetImageChanged(true);
  json.Finish(status, options.dry_run);
  return status;
}

// Standard output failed: the message goes where it can still be read.
bool g_output_failed = false;

int RunGuarded(int argc, char** argv, char** envp, MemoryImage* memory) {
  // A closed output stream ends the run like an interrupt, through the
  // usual fatal path: nothing changed, nothing left behind.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) then fails the write with EFBIG, which
  // says so, instead of killing the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  g_output_failed = false;
  ConsoleOnWriteFailure([] {
    g_output_failed = true;
    FatalError("Can't write to standard output");
  });
  std::optional<MessagesAside> aside;
  try {
    return LateOutputStatus(Run(argc, argv, envp, memory, aside));
  } catch (const FatalException& fatal) {
    return ReportFatal(fatal, g_output_failed);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(g_output_failed);
  }
}

}  // namespace

int RunTolvex(int argc, char** argv, char** envp) {
  InstallLastResortStop(argc, argv);
  if (!ReopenClosedStandardStreams()) {
    std::fputs("tolvex: /dev/null could not be opened\n", stderr);
    return 1;
  }
  return RunGuarded(argc, argv, envp, nullptr);
}

int RunTolvexInMemory(const std::vector<std::string>& args, char** envp,
                      std::span<const std::uint8_t> image, std::vector<std::uint8_t>& result) {
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Into the buffer the caller keeps from run to run: fresh memory for an
  // image costs its page faults on every run.
  CopyBytesInto(result, image);
  MemoryImage memory{image, result};
  return RunGuarded(static_cast<int>(words.size()), argv.data(), envp, &memory);
}

}  // namespace tolvex
