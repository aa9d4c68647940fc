// Release and extract: pick one module of the option's kind, then cut it out
// of the image or decode it into a file.
#include "modules/release_extract.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "base/console.h"
#include "base/fatal_error.h"
#include "base/placed_file.h"
#include "base/slot_kinds.h"
#include "image/chain_walk.h"
#include "image/module_decode.h"
#include "image/remove_module.h"
#include "lzh/module_codec.h"
#include "modules/console_input.h"
#include "modules/extract_name.h"
#include "modules/picture_modules.h"
#include "modules/space_message.h"
#include "modules/work_file_guard.h"

namespace tolvex {
namespace {

std::string KindName(const OptionState& option) {
  const ModuleKind* row = KindByCode(option.kind);
  return row != nullptr ? std::string(row->kind_name) : std::string();
}

const char* SlotKindName(SlotKind kind) {
  switch (kind) {
    case SlotKind::kVga:
      return "VGA";
    case SlotKind::kPci:
      return "PCI";
    case SlotKind::kIsa:
      break;
  }
  return "ISA";
}

struct Target {
  std::uint16_t module_id = 0;
  std::optional<SlotRange> slots;
  std::string label;  // "VGA-2" for a slot, the kind name otherwise
};

// Nothing of the kind to release or extract: the option did not do what it
// was asked, so it counts for "/err".
void ReportNotFound(const OptionState& option, RunContext& run) {
  RecordFailure(run, option.kind);
  if (option.kind == kPci) {
    ConsoleWrite("Can't found [PCI] ROM...\n");
  } else if (option.kind == kIsa) {
    ConsoleWrite("Can't found [ISA] ROM...\n");
  } else if (option.kind == kGroup) {
    ConsolePrintf("Can't found [%s%d] ROM...\n", KindName(option).c_str(), run.group_number);
  } else {
    ConsolePrintf("Can't found [%s] ROM...\n", KindName(option).c_str());
  }
}

enum class MenuResult { kChosen, kNone, kEndLoop };

// The end of input is no answer: the option is given up and counts as failed.
void ReportEndOfInput(const OptionState& option, RunContext& run, const char* undone) {
  ConsoleWrite("\n");
  ConsoleHighlightf("End of input; nothing was %s", undone);
  ConsoleWrite("\n");
  RecordFailure(run, option.kind);
}

// Lists the modules of the slot range and lets the user pick one when there
// are several.
MenuResult ChooseSlot(const std::vector<ChainLink>& chain, const SlotRange& slots,
                      const OptionState& option, bool extract, RunContext& run,
                      std::uint16_t& target) {
  std::vector<std::uint16_t> listed;
  for (const ChainLink& item : chain) {
    const std::uint16_t id = item.entry.module_id;
    if (!InRange(slots, id)) continue;
    const std::string name = PrintableName(ReadStoredName(run.image, item.offset, item.entry));
    ConsolePrintf("%s ROM - - - [%c] : %s\n", SlotKindName(slots.kind),
                  SlotCharacter(slots.kind, id - slots.first_id), name.c_str());
    listed.push_back(id);
  }
  if (listed.empty()) return MenuResult::kNone;
  target = listed.front();
  // A slot given on the command line always names the target, even when the
  // menu has one line: a script that asked for slot 2 never gets slot 1.
  if (listed.size() == 1 && !run.slot_answer) return MenuResult::kChosen;
  std::optional<std::string> line;
  if (run.slot_answer) {
    line = std::string(1, *run.slot_answer);
  } else {
    ConsoleWrite("Enter a choice:");
    line = ReadInputLine();
    if (!line) {
      ReportEndOfInput(option, run, extract ? "extracted" : "released");
      return MenuResult::kEndLoop;
    }
  }
  const auto offset = line->empty() ? std::nullopt : SlotOffsetOfChoice(slots.kind, (*line)[0]);
  if (!offset) {
    if (run.slot_answer) RecordFailure(run, option.kind);
    return MenuResult::kEndLoop;
  }
  target = static_cast<std::uint16_t>(slots.first_id + *offset);
  if (run.slot_answer && std::find(listed.begin(), listed.end(), target) == listed.end())
    RecordFailure(run, option.kind);
  return MenuResult::kChosen;
}

// The messages are on standard error then; a write that fails stops the run
// as any output that cannot be written does.
void WriteToStandardOutput(const std::vector<std::uint8_t>& data) {
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) {
    // The flush below reports it.
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    FatalError("Can't write to standard output");
}

void Extract(const ChainLink& item, const Target& target, const OptionState& option,
             RunContext& run) {
  const std::string offered =
      DefaultExtractName(ReadStoredName(run.image, item.offset, item.entry));
  std::optional<std::string> line = run.extract_name_answer;
  const bool to_standard_output = line && *line == kStandardOutputName;
  if (!line) {
    ConsolePrintf("Enter an extract file Name :(%s) ", PrintableName(offered).c_str());
    line = ReadInputLine();
    if (!line) {
      ReportEndOfInput(option, run, "extracted");
      return;
    }
  }
  // Only an empty line takes the stored name.
  const std::string chosen = line->empty() ? offered : *line;
  // The decoded module never takes the place of the image or its copy.
  if (const auto refused =
          to_standard_output ? std::nullopt : ProtectedExtractTarget(run, chosen)) {
    ConsoleHighlightf("%s; nothing was extracted", refused->c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }

  if (std::uint64_t{item.offset} + item.extent > run.image.size) {
    ConsoleHighlightf("[%s] ROM runs past the end of %s; nothing was extracted",
                      target.label.c_str(), run.image_name.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  DecodedModule decoded =
      DecodeModule(run.codec, ReadModuleBytes(run.image, item.offset, item.extent));
  const bool taken = WithFatalSubject(
      "decoding the module [" + target.label + "] of the image",
      [&] { return RequireDecoded(decoded, "the module [" + target.label + "]").ok; });
  if (!taken) {
    ConsoleHighlightf("[%s] ROM can't be decoded; nothing was extracted", target.label.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  const std::string damage =
      decoded.CrcHolds() ? std::string() : CrcErrorText(decoded.header->data_crc, decoded.data_crc);
  if (to_standard_output) {
    // Damaged data never reaches the reader of the pipe.
    if (!damage.empty()) {
      const std::string stored = PrintableName(ReadStoredName(run.image, item.offset, item.entry));
      ConsoleHighlightf("[%s] ROM \"%s\" is damaged (%s); nothing was written to standard output",
                        target.label.c_str(), stored.c_str(), damage.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return;
    }
    WriteToStandardOutput(decoded.data);
    ConsolePrintf("[%s] ROM is extracted to standard output\n", target.label.c_str());
    return;
  }
  // Damaged data never takes the name asked for, nor replaces a file there.
  const std::string kept = damage.empty() ? chosen : DamagedFileName(chosen);
  if (const auto refused = damage.empty() ? std::nullopt : ProtectedExtractTarget(run, kept)) {
    ConsoleHighlightf("%s; nothing was extracted", refused->c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  // Written beside the chosen name and renamed there, so the target may lie
  // on another file system and is never seen half written.
  if (const Status written = PlaceFile(kept, decoded.data); !written) {
    ConsoleHighlightf("%s; nothing was extracted", PrintableName(written.reason).c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  if (!damage.empty()) {
    const std::string stored = PrintableName(ReadStoredName(run.image, item.offset, item.entry));
    ConsoleHighlightf("[%s] ROM \"%s\" is damaged (%s); its data is kept as %s",
                      target.label.c_str(), stored.c_str(), damage.c_str(),
                      PrintableName(kept).c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  if (target.slots)
    ConsolePrintf("[%s] ROM is extracted to %s\n", target.label.c_str(),
                  PrintableName(chosen).c_str());
  else
    ConsolePrintf("[%s] ROM is extracted to %s", target.label.c_str(),
                  PrintableName(chosen).c_str());
}

// Some boards draw garbage where a released EPA logo was; an all-black
// picture of its size leaves the screen clean. Read before the release.
std::string EpaReleaseNotice(RunContext& run, const ChainLink& item) {
  if (FamilyOfModuleId(item.entry.module_id) != PictureFamily::kEpa) return {};
  std::string size;
  for (const PictureModule& p : ReadPictureModules(run)) {
    if (p.offset != item.offset) continue;
    const bool cells = p.shape.form == PictureForm::kCells;
    if (cells || p.shape.form == PictureForm::kBitmap16 ||
        p.shape.form == PictureForm::kBitmap256 || p.shape.form == PictureForm::kTaggedBmp) {
      const std::uint32_t width = cells ? p.shape.width * kCellWidth : p.shape.width;
      const std::uint32_t height = cells ? p.shape.height * kCellHeight : p.shape.height;
      size = " (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
    }
  }
  return "Notice: some boards draw garbage where the EPA logo was once it is released; an"
         " all-black EPA picture of its size" +
         size + " added in its place hides it\n";
}

void Release(const ChainLink& item, const Target& target, const OptionState& option,
             RunContext& run) {
  const std::string notice = EpaReleaseNotice(run, item);
  if (const Removal removal =
          RemoveModule(run.image, item.offset, item.extent, run.layout.area_end);
      !removal) {
    if (removal.stuck_follower)
      ConsoleHighlightf("%s: nothing released", UnknownDataText(*removal.stuck_follower).c_str());
    else
      ConsoleHighlightf("[%s] ROM runs past the compressed area; nothing was released",
                        target.label.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  run.image_written = true;
  if (target.slots)
    ConsolePrintf("[%s] ROM is release\n", target.label.c_str());
  else
    ConsolePrintf("[%s] ROM is release", target.label.c_str());
  if (!notice.empty()) {
    if (ConsoleColumn() != 1) ConsoleWrite("\n");
    ConsoleWrite(notice);
  }
}

}  // namespace

LoopStep ReleaseOrExtract(OptionState& option, bool extract, RunContext& run) {
  const std::vector<ChainLink> chain = WalkChain(run.image, run.layout).links;
  Target target;
  target.module_id = option.module_id;
  target.slots = SlotRangeOfKind(option.kind);
  if (target.slots) {
    switch (ChooseSlot(chain, *target.slots, option, extract, run, target.module_id)) {
      case MenuResult::kEndLoop:
        return LoopStep::kEndLoop;
      case MenuResult::kNone:
        ReportNotFound(option, run);
        return LoopStep::kGoOn;
      case MenuResult::kChosen:
        break;
    }
  }
  const ChainLink* found = nullptr;
  for (const ChainLink& item : chain) {
    if (item.entry.module_id == target.module_id) {
      found = &item;
      break;
    }
  }
  if (found == nullptr) {
    ReportNotFound(option, run);
    return LoopStep::kGoOn;
  }
  if (target.slots) {
    const unsigned slot = target.module_id - target.slots->first_id;
    target.label = KindName(option) + "-" + SlotCharacter(target.slots->kind, slot);
  } else {
    target.label = KindName(option);
  }
  if (extract)
    Extract(*found, target, option, run);
  else
    Release(*found, target, option, run);
  return LoopStep::kGoOn;
}

}  // namespace tolvex
