// Release and extract: pick one module of the option's kind, then cut it out
// of the image or decode it into a file.
#include "modules/release_extract.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "base/checked_io.h"
#include "base/console.h"
#include "base/fatal_error.h"
#include "base/placed_file.h"
#include "base/slot_kinds.h"
#include "base/work_file.h"
#include "base/work_file_names.h"
#include "image/remove_module.h"
#include "lzh/extract.h"
#include "modules/chain_list.h"
#include "modules/console_input.h"
#include "modules/extract_name.h"
#include "modules/file_bytes.h"
#include "modules/module_copy.h"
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
MenuResult ChooseSlot(const std::vector<ChainItem>& chain, const SlotRange& slots,
                      const OptionState& option, bool extract, RunContext& run,
                      std::uint16_t& target) {
  std::vector<std::uint16_t> listed;
  for (const ChainItem& item : chain) {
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
void WriteDecodedToStandardOutput() {
  const FileHandle decoded = OpenFile(std::string(kDecodedFile).c_str(), "rb");
  if (!decoded) FatalError("Can't open " + std::string(kDecodedFile));
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    const std::size_t got = ReadOrStop(piece.data(), piece.size(), decoded.get());
    if (got == 0) break;
    if (std::fwrite(piece.data(), 1, got, stdout) != got) break;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    FatalError("Can't write to standard output");
}

void Extract(const ChainItem& item, const Target& target, const OptionState& option,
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
  // Decoded under the work names first, then renamed: a chosen name that is
  // itself a work file still ends up holding the module, and an existing
  // file of the chosen name is only replaced by a finished decode.
  bool decoded = false;
  std::string damage;
  {
    const WorkFile copy{std::string(kExtractCopyFile)};
    decoded = CopyModuleToFile(run.image, item.offset, item.extent, copy.path()) &&
              WithFatalSubject("decoding the module [" + target.label + "] of the image", [&] {
                Extraction extraction =
                    DecodeFirstModule(run.codec, copy.path(), std::string(kDecodedFile));
                damage = std::move(extraction.crc_error);
                return extraction.status.ok;
              });
  }
  if (!decoded) {
    ConsoleHighlightf("[%s] ROM can't be decoded; nothing was extracted", target.label.c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  if (to_standard_output) {
    const WorkFile decoded_file{std::string(kDecodedFile)};  // gone however the write ends
    // Damaged data never reaches the reader of the pipe.
    if (!damage.empty()) {
      const std::string stored = PrintableName(ReadStoredName(run.image, item.offset, item.entry));
      ConsoleHighlightf("[%s] ROM \"%s\" is damaged (%s); nothing was written to standard output",
                        target.label.c_str(), stored.c_str(), damage.c_str());
      ConsoleWrite("\n");
      RecordFailure(run, option.kind);
      return;
    }
    WriteDecodedToStandardOutput();
    ConsolePrintf("[%s] ROM is extracted to standard output\n", target.label.c_str());
    return;
  }
  // Damaged data never takes the name asked for, nor replaces a file there.
  const std::string kept = damage.empty() ? chosen : DamagedFileName(chosen);
  if (const auto refused = damage.empty() ? std::nullopt : ProtectedExtractTarget(run, kept)) {
    std::remove(std::string(kDecodedFile).c_str());
    ConsoleHighlightf("%s; nothing was extracted", refused->c_str());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  // Copied beside the chosen name and renamed there, so the target may lie
  // on another file system and is never seen half written.
  PlacedFile placed(kept);
  const Status written =
      placed.WriteCopyOf(std::string(kDecodedFile)) ? placed.Place() : placed.status();
  if (!written) {
    ConsoleHighlightf("%s; the module stays in %.*s", PrintableName(written.reason).c_str(),
                      static_cast<int>(kDecodedFile.size()), kDecodedFile.data());
    ConsoleWrite("\n");
    RecordFailure(run, option.kind);
    return;
  }
  std::error_code same_error;
  if (!std::filesystem::equivalent(kept, std::string(kDecodedFile), same_error))
    std::remove(std::string(kDecodedFile).c_str());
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
    ConsolePrintf("[%s] ROM is extracted to %s\n", target.label.c_str(), chosen.c_str());
  else
    ConsolePrintf("[%s] ROM is extracted to %s", target.label.c_str(), chosen.c_str());
}

// Some boards draw garbage where a released EPA logo was; an all-black
// picture of its size leaves the screen clean. Read before the release.
std::string EpaReleaseNotice(RunContext& run, const ChainItem& item) {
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

void Release(const ChainItem& item, const Target& target, const OptionState& option,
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
  // An extract replaces work files; the image must not be one of them.
  if (extract && !CheckNoWorkFileClash(run, option, nullptr, std::string())) return LoopStep::kGoOn;
  const std::vector<ChainItem> chain = ListChain(run);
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
  const ChainItem* found = nullptr;
  for (const ChainItem& item : chain) {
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
