#include "modules/picture_modules.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "image/image_file.h"
#include "lzh/codec_work.h"
#include "lzh/header_io.h"
#include "lzh/module_decoder.h"
#include "modules/chain_list.h"

namespace tolvex {
namespace {

// No picture of the family comes near this; larger modules are not looked at.
constexpr std::uint32_t kMaxPictureBytes = 4 * 1024 * 1024;

struct StreamCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

struct Collected {
  std::vector<std::uint8_t>* bytes;
  std::size_t limit;
};

bool Collect(void* context, const std::uint8_t* bytes, std::size_t count) {
  auto* into = static_cast<Collected*>(context);
  if (into->bytes->size() + count > into->limit) return false;
  into->bytes->insert(into->bytes->end(), bytes, bytes + count);
  return true;
}

// The module's data, or nothing when it does not decode cleanly.
std::optional<std::vector<std::uint8_t>> Decode(RunContext& run, const ChainItem& item) {
  if (item.entry.unpacked_size > kMaxPictureBytes || item.extent > run.image.size ||
      item.offset > run.image.size - item.extent)
    return std::nullopt;
  std::vector<std::uint8_t> module(item.extent);
  if (ReadAt(run.image, item.offset, module) != module.size()) return std::nullopt;
  std::unique_ptr<std::FILE, StreamCloser> stream(fmemopen(module.data(), module.size(), "rb"));
  if (!stream) return std::nullopt;
  ModuleHeader header;
  if (ReadHeaderBytes(stream.get(), header) != HeaderStatus::kModule ||
      header.unpacked_size > kMaxPictureBytes)
    return std::nullopt;
  std::vector<std::uint8_t> data;
  data.reserve(header.unpacked_size);
  Collected into{&data, header.unpacked_size};
  CodecWork& work = AcquireWork(run.codec);
  if (DecodeModuleData(work, stream.get(), header, Collect, &into) != DecodeStatus::kOk ||
      work.counters.running_crc != header.data_crc || data.size() != header.unpacked_size)
    return std::nullopt;
  return data;
}

}  // namespace

PictureFamily FamilyOfModuleId(std::uint16_t id) {
  if (id == 0x4000 || id == 0x4011 || (id >= 0x4020 && id <= 0x4025)) return PictureFamily::kLogo;
  if (id == 0x4002 || id == 0x4010 || (id >= 0x401A && id <= 0x401F)) return PictureFamily::kEpa;
  return PictureFamily::kNone;
}

std::vector<PictureModule> ReadPictureModules(RunContext& run) {
  std::vector<PictureModule> pictures;
  for (const ChainItem& item : ListChain(run)) {
    if (FamilyOfModuleId(item.entry.module_id) == PictureFamily::kNone) continue;
    const auto data = Decode(run, item);
    if (!data) continue;
    PictureModule picture{item.entry.module_id, ShapeOfPicture(*data), {}};
    if (picture.shape.form == PictureForm::kUnknown) continue;
    if (picture.shape.form == PictureForm::kCells)
      picture.emblem.assign(data->end() - kEmblemBytes, data->end());
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

}  // namespace tolvex
