#include "lzh/extract.h"

#include <cstdio>
#include <string>

#include "lzh/file_handle.h"
#include "lzh/header_io.h"
#include "lzh/module_decoder.h"

namespace tolvex {
namespace {

bool WriteChunk(void* context, const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context)) == count;
}

}  // namespace

bool ExtractFirstModuleTo(CodecState& codec, const std::string& output_path) {
  CodecWork& work = AcquireWork(codec);
  FileHandle archive = OpenFile(codec.archive_name.c_str(), "rb");
  if (!archive) FatalError("Can't open " + codec.archive_name);
  ModuleHeader header;
  const bool found = ReadModuleHeader(archive.get(), work.counters, header);
  FileHandle output = OpenFile(output_path.c_str(), "wb");
  if (!output) FatalError("Can't create " + output_path);
  if (!found) {
    std::fprintf(stderr, "No module in %s\n", codec.archive_name.c_str());
    return false;
  }
  const DecodeStatus status =
      DecodeModuleData(work, archive.get(), header, WriteChunk, output.get());
  if (status == DecodeStatus::kUnknownMethod) {
    std::fprintf(stderr, "Unknown method: %u\n", static_cast<unsigned char>(header.method[3]));
    return false;
  }
  if (status != DecodeStatus::kOk) FatalError(DecodeStatusMessage(status));
  if (std::fflush(output.get()) != 0 || std::ferror(output.get()) != 0)
    FatalError("Unable to write");
  if (work.counters.running_crc != header.data_crc)
    std::fprintf(stderr, "CRC error in %s: the extracted data is damaged\n",
                 codec.archive_name.c_str());
  return true;
}

bool ExtractFirstModule(CodecState& codec) { return ExtractFirstModuleTo(codec, "original.tmp"); }

}  // namespace tolvex
