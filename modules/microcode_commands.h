// The microcode operations by processor signature: list the updates of the
// image, add a package, remove updates, extract them to files. Each gives a
// record of what it found or did; the front end prints it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "microcode/microcode_merge.h"
#include "microcode/microcode_update.h"
#include "modules/run_state.h"

namespace tolvex {

enum class UpdatePlace { kBootBlock, kModule };

struct ListedUpdate {
  UpdatePlace place = UpdatePlace::kModule;
  std::size_t index = 0;  // from 1 within its place
  MicrocodeUpdate update;
};

struct MicrocodeInventory {
  std::vector<ListedUpdate> blocks;  // the boot block's table first, then the module
  bool boot_table_found = false;
  std::uint64_t boot_table_offset = 0;
  bool module_present = false;
  unsigned module_count = 0;  // microcode modules in the chain; the first is listed
  std::uint32_t module_offset = 0;
  std::size_t module_bytes = 0;
  MicrocodeForm module_form = MicrocodeForm::kBlocks;
  std::size_t trailing_bytes = 0;  // module bytes after its last whole block
  std::size_t other_entries = 0;   // offset table: entries that lead to no slot of their own
  std::string module_problem;      // the module could not be decoded
  std::string layout_problem;      // the chain is not read: the layout makes no sense
};

MicrocodeInventory TakeMicrocodeInventory(RunContext& run);

struct MicrocodeChange {
  UpdateEdit edit;
  std::string problem;           // not empty: refused before anything changed, or not placed
  bool package_problem = false;  // the problem is the package file's
  bool written = false;
};

// Merges the package file's updates into the module (MergeUpdates); nothing
// changes when a check fails, an update is refused or the result does not
// fit.
MicrocodeChange AddMicrocodeUpdates(RunContext& run, const std::vector<std::uint8_t>& package,
                                    bool force);

// Removes the module's updates the selector names; a selector that matches
// none is a problem. The last update gone, a module of blocks back to back
// goes too; a module with an offset table keeps its table.
MicrocodeChange RemoveMicrocodeUpdates(RunContext& run, const UpdateSelector& selector);

struct MicrocodeExtraction {
  std::vector<std::string> files;  // names written (or, without writing, to be written) in dir
  std::string problem;
};

// Writes every update of the boot block's table and of the module into dir
// (created when missing) as cpu<CPUID>_plat<FLAGS>_ver<REV>.bin. Nothing is
// written outside dir: a file is made under a fresh name there and renamed
// into place, so a link of the same name is replaced, never followed.
// Without write_files only the names are worked out; nothing is created.
MicrocodeExtraction ExtractMicrocodeUpdates(RunContext& run, const std::string& dir,
                                            bool write_files);

}  // namespace tolvex
