#include "modules/microcode_module.h"

#include <cstdio>

#include "base/work_file.h"
#include "image/remove_module.h"
#include "lzh/codec_work.h"
#include "lzh/compress_driver.h"
#include "lzh/file_handle.h"
#include "lzh/header_io.h"
#include "lzh/module_decoder.h"
#include "modules/chain_list.h"
#include "modules/chain_snapshot.h"
#include "modules/file_bytes.h"
#include "modules/module_copy.h"
#include "modules/operations.h"
#include "modules/work_files.h"

namespace tolvex {
namespace {

// A module larger than this cannot belong to an image of at most 1 MB with
// any sensible compression; the header claiming it is damaged.
constexpr std::uint32_t kMaxMicrocodeData = 0x400000;

bool Collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto& out = *static_cast<std::vector<std::uint8_t>*>(context);
  out.insert(out.end(), bytes, bytes + count);
  return true;
}

// Decodes the module bytes without work files and without ending the run.
std::string DecodeInMemory(RunContext& run, std::vector<std::uint8_t>& bytes,
                           std::vector<std::uint8_t>& data) {
  ClearIdOffsetForSum(bytes);
  const FileHandle stream(fmemopen(bytes.data(), bytes.size(), "rb"));
  if (!stream) return "it cannot be read";
  ModuleHeader header;
  const HeaderStatus header_status = ReadHeaderBytes(stream.get(), header);
  if (header_status != HeaderStatus::kModule)
    return std::string("its header is damaged (") + HeaderStatusMessage(header_status) + ")";
  if (header.unpacked_size > kMaxMicrocodeData)
    return "its header claims " + std::to_string(header.unpacked_size) + " bytes";
  CodecWork& work = AcquireWork(run.codec);
  data.reserve(header.unpacked_size);
  const DecodeStatus status = DecodeModuleData(work, stream.get(), header, Collect, &data);
  if (status == DecodeStatus::kUnknownMethod) return "its method is not one this tool decodes";
  if (status != DecodeStatus::kOk)
    return std::string("its data does not decode (") + DecodeStatusMessage(status) + ")";
  if (work.counters.running_crc != header.data_crc) return "its data fails the CRC check";
  return {};
}

}  // namespace

MicrocodeModule ReadMicrocodeModule(RunContext& run) {
  MicrocodeModule module;
  for (const ChainItem& item : ListChain(run)) {
    if (item.entry.module_id != kMicrocodeModuleId) continue;
    module.present = true;
    module.offset = item.offset;
    module.stored_name = ReadStoredName(run.image, item.offset, item.entry);
    if (std::uint64_t{item.offset} + item.extent > run.layout.area_end) {
      module.problem = "it runs past the compressed area";
      return module;
    }
    std::vector<std::uint8_t> bytes(item.extent);
    ReadAt(run.image, item.offset, bytes);
    module.problem = DecodeInMemory(run, bytes, module.data);
    if (!module.problem.empty()) module.data.clear();
    return module;
  }
  return module;
}

bool PutMicrocodeModule(RunContext& run, const std::vector<std::uint8_t>& data,
                        const std::string& stored_name) {
  // Both work files go when the operation ends, however it ends.
  const WorkFile input{std::string(kDecodedFile)};
  const WorkFile archive{std::string(kArchiveFile)};
  if (!WriteWholeFile(input.path(), data)) return false;
  run.codec.module_id_string = "4001:0";
  if (!CompressToArchive(run.codec, input.path(), archive.path(), false, stored_name)) return false;

  OptionState option;
  option.kind = kCpuCode;
  option.word_kind = kCpuCode;
  option.module_id = kMicrocodeModuleId;
  option.module_id_text = "4001:0";
  Payload payload;
  payload.module_source = OpenFile(archive.path().c_str(), "rb");
  payload.module_source_name = stored_name;
  if (!payload.module_source) return false;
  // The add sets image_written only once the new module is in place; a
  // failed add puts back what it removed and the flag with it.
  const bool written_before = run.image_written;
  run.image_written = false;
  InsertModule(option, payload, run);
  const bool placed = run.image_written;
  run.image_written = written_before || placed;
  return placed;
}

bool DropMicrocodeModules(RunContext& run) {
  ChainSnapshot snapshot;
  for (;;) {
    const std::vector<ChainItem> chain = ListChain(run);
    const ChainItem* found = nullptr;
    for (const ChainItem& item : chain)
      if (item.entry.module_id == kMicrocodeModuleId) found = &item;
    if (found == nullptr) return true;
    TakeSnapshot(snapshot, run);
    if (!RemoveModule(run.image, found->offset, found->extent, run.layout.area_end)) {
      RestoreSnapshot(snapshot, run);
      return false;
    }
    run.image_written = true;
  }
}

}  // namespace tolvex
