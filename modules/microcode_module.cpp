#include "modules/microcode_module.h"

#include <cstdio>

#include "base/kinds.h"
#include "image/chain_walk.h"
#include "image/module_decode.h"
#include "image/remove_module.h"
#include "lzh/module_codec.h"
#include "lzh/module_id.h"
#include "modules/chain_snapshot.h"
#include "modules/file_bytes.h"
#include "modules/insert_module.h"
#include "modules/space_message.h"

namespace tolvex {

MicrocodeModule ReadMicrocodeModule(RunContext& run) {
  MicrocodeModule module;
  const std::vector<ChainLink> chain = WalkChain(run.image, run.layout).links;
  const ChainLink* first = nullptr;
  for (const ChainLink& item : chain) {
    if (item.entry.module_id != MicrocodeKind().module_id) continue;
    if (first == nullptr) first = &item;
    ++module.count;
  }
  if (first == nullptr) return module;
  module.present = true;
  module.offset = first->offset;
  module.stored_name = ReadStoredName(run.image, first->offset, first->entry);
  if (std::uint64_t{first->offset} + first->extent > run.layout.area_end) {
    module.problem = "it runs past the compressed area";
    return module;
  }
  ModuleVerdict decoded =
      DecodeToVerdict(ReadModuleBytes(run.image, first->offset, first->extent), run.codec);
  if (!decoded.error.empty())
    module.problem = decoded.error;
  else if (!decoded.header_sum_ok)
    module.problem = "its header sum does not hold";
  else
    module.data = std::move(decoded.data);
  return module;
}

Status PutMicrocodeModule(RunContext& run, const std::vector<std::uint8_t>& data,
                          const std::string& stored_name) {
  const ModuleKind& kind = MicrocodeKind();
  Payload payload;
  payload.module =
      EncodeModule(run.codec, data, ParseModuleIdString(kind.module_id_string), stored_name);
  payload.module->push_back(0);  // the end mark, which goes into the image after the module
  payload.module_source_name = stored_name;
  // The add sets image_written only once the new module is in place; a
  // failed add puts back what it removed and the flag with it.
  const bool written_before = run.image_written;
  run.image_written = false;
  InsertModule({kind.kind_code, kind.module_id, 0}, payload, run);
  const bool placed = run.image_written;
  run.image_written = written_before || placed;
  if (!placed) return Failure("the new microcode module was not placed; nothing changed");
  return Ok();
}

Status DropMicrocodeModules(RunContext& run) {
  ChainSnapshot snapshot;
  for (;;) {
    const std::vector<ChainLink> chain = WalkChain(run.image, run.layout).links;
    const ChainLink* found = nullptr;
    for (const ChainLink& item : chain)
      if (item.entry.module_id == MicrocodeKind().module_id) found = &item;
    if (found == nullptr) return Ok();
    TakeSnapshot(snapshot, run);
    if (const Removal removal =
            RemoveModule(run.image, found->offset, found->extent, run.layout.area_end);
        !removal) {
      // A restore that falls short has marked the image: it is not kept.
      if (!RestoreSnapshot(snapshot, run)) run.image_written = true;
      if (removal.stuck_follower)
        return Failure(UnknownDataText(*removal.stuck_follower) + "; nothing changed");
      return Failure("a microcode module runs past the compressed area; nothing changed");
    }
    run.image_written = true;
  }
}

}  // namespace tolvex
