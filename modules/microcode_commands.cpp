#include "modules/microcode_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "base/hex_text.h"
#include "base/placed_batch.h"
#include "base/status.h"
#include "image/boot_microcode_table.h"
#include "microcode/microcode_blocks.h"
#include "microcode/microcode_package.h"
#include "modules/microcode_module.h"
#include "modules/work_file_guard.h"

namespace tolvex {
namespace {

std::string Hex8(std::uint64_t value) { return HexDigits(value, 8) + "h"; }

// The module's blocks, or why they cannot be edited.
Status EditableBlocks(RunContext& run, MicrocodeModule& module, MicrocodeBlocks& blocks) {
  if (!run.layout.writable) {
    const std::string why =
        run.layout.problem.empty() ? "its layout is not understood" : run.layout.problem;
    return Failure("can't change " + run.image_name + ": " + why);
  }
  // An image without a microcode module gets through the checks below with count 0 and no data.
  // That lets an add create the first module, and it is why a removal has to test module.present
  // itself.
  module = ReadMicrocodeModule(run);
  // The rebuilt module replaces every microcode module: the updates of the
  // others would be lost.
  if (module.count > 1)
    return Failure("the image holds " + std::to_string(module.count) +
                   " microcode modules; only one can be edited (release the others with "
                   "/cpucode release)");
  if (!module.problem.empty())
    return Failure("the microcode module at " + Hex8(module.offset) +
                   " cannot be edited: " + module.problem);
  blocks = SplitMicrocodeModule(module.data);
  // A back-to-back module of 5000 bytes is two whole blocks and 904 bytes over, so it is refused
  // here. The inventory only reports such a remainder.
  if (blocks.trailing_bytes != 0)
    return Failure("the microcode module is " + std::to_string(module.data.size()) +
                   " bytes, not a whole number of 2048-byte updates");
  return Ok();
}

// Writes the edited set back in the module's form: a new module, or none
// when no block is left of one whose blocks lie back to back (a table stays,
// if need be with no entry, so that an add later keeps the board's form).
void Commit(RunContext& run, const MicrocodeModule& module, const MicrocodeBlocks& before,
            MicrocodeChange& change) {
  const std::vector<MicrocodeUpdate>& blocks = change.edit.updates;
  Status done;
  if (blocks.empty() && before.form == MicrocodeForm::kBlocks) {
    done = DropMicrocodeModules(run);
  } else {
    // A module that already has a stored name keeps it through the edit; the default serves a new
    // module or a nameless one.
    const std::string name = module.present && !module.stored_name.empty()
                                 ? module.stored_name
                                 : std::string(kMicrocodeStoredName);
    // The rebuild works on a copy of the old module bytes, and the image is touched only if it
    // succeeds.
    std::vector<std::uint8_t> data = module.data;
    done = RebuildMicrocodeModule(data, before, blocks);
    if (done) done = PutMicrocodeModule(run, data, name);
  }
  // After a failure change.edit still holds the intended set, so written alone says whether the
  // image took it.
  change.written = done.ok;
  if (!done) change.problem = done.reason;
}

// The file in dir, complete and on disk once the batch is finished; never
// over the image (a directory that holds it, an update's name that is it).
Status WriteInto(const RunContext& run, PlacedBatch& files, const std::filesystem::path& dir,
                 const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (const auto refused = ProtectedExtractTarget(run, (dir / name).string()))
    return Failure(*refused);
  return files.Write(name, bytes);
}

}  // namespace

// The boot block's table is listed before the layout is judged, so an inventory with a
// layout_problem can still hold blocks.
MicrocodeInventory TakeMicrocodeInventory(RunContext& run) {
  MicrocodeInventory inventory;
  const BootMicrocodeTable table = ReadBootMicrocodeTable(run.image, run.layout);
  inventory.boot_table_found = table.found;
  inventory.boot_table_offset = table.offset;
  std::size_t index = 0;
  for (MicrocodeUpdate& block : BootTableBlocks(table))
    inventory.blocks.push_back({UpdatePlace::kBootBlock, ++index, std::move(block)});
  // A chain whose place is not known is not walked: what it would find there
  // is no module of the image.
  if (!run.layout.writable) {
    inventory.layout_problem =
        run.layout.problem.empty() ? "its layout is not understood" : run.layout.problem;
    return inventory;
  }
  const MicrocodeModule module = ReadMicrocodeModule(run);
  inventory.module_present = module.present;
  inventory.module_count = module.count;
  inventory.module_offset = module.offset;
  inventory.module_problem = module.problem;
  inventory.module_bytes = module.data.size();
  // A module that could not be decoded has empty data: it is reported as present, with its problem
  // and a size of 0.
  MicrocodeBlocks split = SplitMicrocodeModule(module.data);
  inventory.module_form = split.form;
  inventory.trailing_bytes = split.trailing_bytes;
  inventory.other_entries = split.other_entries;
  // Numbering restarts for the module: two table updates and three module updates are listed as 1,
  // 2, 1, 2, 3.
  index = 0;
  for (MicrocodeUpdate& block : split.blocks)
    inventory.blocks.push_back({UpdatePlace::kModule, ++index, std::move(block)});
  return inventory;
}

// The package is parsed before the image is looked at, so a bad file is reported as the package's
// problem even when the image could not be edited either.
MicrocodeChange AddMicrocodeUpdates(RunContext& run, const std::vector<std::uint8_t>& package,
                                    bool force) {
  MicrocodeChange change;
  const UpdatePackage read = ReadUpdatePackage(package);
  if (!read.status) {
    change.problem = read.status.reason;
    change.package_problem = true;
    return change;
  }
  MicrocodeModule module;
  MicrocodeBlocks blocks;
  if (Status editable = EditableBlocks(run, module, blocks); !editable) {
    change.problem = editable.reason;
    return change;
  }
  change.edit = MergeUpdates(blocks.blocks, read.updates, force, blocks.form);
  // Neither case sets problem. The caller reads from edit whether updates were refused or the
  // package brought no change, and written stays false.
  if (change.edit.Refused() || !change.edit.Changed()) return change;
  Commit(run, module, blocks, change);
  return change;
}

MicrocodeChange RemoveMicrocodeUpdates(RunContext& run, const UpdateSelector& selector) {
  MicrocodeChange change;
  MicrocodeModule module;
  MicrocodeBlocks blocks;
  if (Status editable = EditableBlocks(run, module, blocks); !editable) {
    change.problem = editable.reason;
    return change;
  }
  if (!module.present) {
    change.problem = "the image has no microcode module";
    return change;
  }
  change.edit = RemoveUpdates(blocks.blocks, selector, blocks.form);
  if (!change.edit.Changed()) {
    // The width in %04X is a minimum: 650h prints as 0650, 10676h as 10676. The buffer is used
    // again for the flags, which works because problem already holds its own copy of the first
    // part.
    char text[64];
    std::snprintf(text, sizeof text, "no update of the module has CPUID %04X", selector.cpuid);
    change.problem = text;
    if (selector.flags) {
      std::snprintf(text, sizeof text, " with flags overlapping %02X", *selector.flags);
      change.problem += text;
    }
    return change;
  }
  Commit(run, module, blocks, change);
  return change;
}

MicrocodeExtraction ExtractMicrocodeUpdates(RunContext& run, const std::string& dir,
                                            bool write_files) {
  MicrocodeExtraction extraction;
  const MicrocodeInventory inventory = TakeMicrocodeInventory(run);
  std::error_code error;
  const std::filesystem::path target(dir);
  if (write_files) std::filesystem::create_directories(target, error);
  if (write_files && (error || !std::filesystem::is_directory(target))) {
    const bool file_there =
        std::filesystem::exists(target) && !std::filesystem::is_directory(target);
    extraction.problem = dir + ": can't create the directory: " +
                         (file_there ? std::string("a file of that name exists") : error.message());
    return extraction;
  }
  // Each file complete and on disk before it has its name, the waits shared.
  PlacedBatch files(dir);
  std::set<std::string> taken;
  std::vector<const MicrocodeUpdate*> written;
  for (const ListedUpdate& listed : inventory.blocks) {
    const MicrocodeUpdate& u = listed.update;
    if (!IsUpdate(u)) continue;
    const auto same = [&](const MicrocodeUpdate* w) { return w->bytes == u.bytes; };
    if (std::any_of(written.begin(), written.end(), same)) continue;
    written.push_back(&u);
    // The same name for different bytes (a table and a module that disagree)
    // gets a number, so that neither is lost.
    const std::string base = UpdateFileName(u);
    const std::string stem = base.substr(0, base.rfind('.'));
    std::string name = base;
    for (int n = 2; taken.count(name) != 0; ++n) name = stem + "_" + std::to_string(n) + ".bin";
    taken.insert(name);
    if (write_files) {
      if (Status put = WriteInto(run, files, target, name, u.bytes); !put) {
        // The files before it are placed all the same.
        if (Status placed = files.Finish(); !placed) extraction.files.resize(files.placed());
        extraction.problem = put.reason;
        return extraction;
      }
    }
    extraction.files.push_back(name);
  }
  if (Status placed = files.Finish(); !placed) {
    extraction.files.resize(files.placed());
    extraction.problem = placed.reason;
    return extraction;
  }
  if (!inventory.module_problem.empty())
    extraction.problem = "the microcode module cannot be decoded: " + inventory.module_problem;
  return extraction;
}

}  // namespace tolvex
