#include "image/module_contents.h"

#include <string_view>
#include <unordered_map>

#include "base/sha256.h"
#include "image/module_decode.h"

namespace tolvex {
namespace {

// Far more modules than an archive of thousands of boards shares; when it is
// reached the cache starts again, so its memory stays bounded.
constexpr std::size_t kMaxKept = 8192;

struct Key {
  Sha256Digest digest;
  ContentsUse use;
  bool operator==(const Key&) const = default;
};

struct KeyHash {
  std::size_t operator()(const Key& key) const {
    std::size_t h = static_cast<std::size_t>(key.use);
    for (std::size_t i = 0; i < sizeof(std::size_t); ++i) h = (h << 8) ^ key.digest[i];
    return h;
  }
};

std::unordered_map<Key, ModuleContents, KeyHash>& Kept() {
  static std::unordered_map<Key, ModuleContents, KeyHash> kept;
  return kept;
}

ModuleContents Decode(std::span<const std::uint8_t> module, ContentsUse use, CodecState& codec) {
  ModuleContents contents;
  contents.packed_sha256 = Sha256Hex(PackedBytes(module));
  ModuleDecode decoded = DecodeModuleBytes(module, codec);
  contents.decode_error = std::move(decoded.error);
  if (!contents.decode_error.empty()) return contents;
  contents.sha256 = Sha256Hex(decoded.data);
  switch (use) {
    case ContentsUse::kDigestOnly:
      break;
    case ContentsUse::kRom:
      contents.rom = ReadRomFacts(decoded.data);
      break;
    case ContentsUse::kSystemBios:
      contents.bios = ReadBiosIdentity(decoded.data);
      break;
    case ContentsUse::kMicrocode:
      contents.data = std::move(decoded.data);
      break;
  }
  return contents;
}

}  // namespace

const ModuleContents& ReadModuleContents(std::span<const std::uint8_t> module, ContentsUse use,
                                         CodecState& codec) {
  auto& kept = Kept();
  const Key key{Sha256Of(module), use};
  if (const auto found = kept.find(key); found != kept.end()) return found->second;
  if (kept.size() >= kMaxKept) kept.clear();
  return kept.emplace(key, Decode(module, use, codec)).first->second;
}

}  // namespace tolvex
