/*
 * Keeps what was read from each module in one map for the whole process, keyed by the SHA-256 of
 * the module's own bytes. A lookup comes first; Decode runs on a miss, or when a kept entry lacks
 * the bytes or the reader's data now wanted. The map has no lock, so calls must not overlap.
 */
#include "reports/module_contents.h"

#include <string_view>
#include <unordered_map>

#include "base/sha256.h"
#include "image/module_decode.h"

namespace tolvex {
namespace {

// Far more modules than an archive of thousands of boards shares; when it is
// reached the cache starts again, so its memory stays bounded.
constexpr std::size_t kMaxKept = 8192;

// A digest is already evenly spread, so its leading bytes serve as the hash.
struct DigestHash {
  std::size_t operator()(const Sha256Digest& digest) const {
    std::size_t h = 0;
    for (std::size_t i = 0; i < sizeof(std::size_t); ++i) h = (h << 8) | digest[i];
    return h;
  }
};

std::unordered_map<Sha256Digest, ModuleContents, DigestHash>& Kept() {
  static std::unordered_map<Sha256Digest, ModuleContents, DigestHash> kept;
  return kept;
}

ModuleContents Decode(std::span<const std::uint8_t> module, ContentsUse use, CodecState& codec,
                      const ContentsReader& reader) {
  ModuleContents contents;
  contents.packed_sha256 = Sha256Hex(PackedBytes(module));
  ModuleVerdict decoded = DecodeToVerdict(module, codec);
  contents.decode_error = std::move(decoded.error);
  // On failure the packed digest is still set, the facts stay empty and the reader is not called.
  if (!contents.decode_error.empty()) return contents;
  contents.sha256 = Sha256Hex(decoded.data);
  contents.rom = ReadRomFacts(decoded.data);
  contents.bios = ReadBiosIdentity(decoded.data);
  // Must come before the move below, which takes the bytes out of decoded.data.
  if (reader.read) reader.read(contents, decoded.data);
  if (use == ContentsUse::kBytes) {
    contents.has_data = true;
    contents.data = std::move(decoded.data);
  }
  return contents;
}

}  // namespace

const ModuleContents& ReadModuleContents(std::span<const std::uint8_t> module, ContentsUse use,
                                         CodecState& codec, const ContentsReader& reader) {
  auto& kept = Kept();
  const Sha256Digest key = Sha256Of(module);
  if (const auto found = kept.find(key); found != kept.end()) {
    ModuleContents& met = found->second;
    // A failure is kept as well: the same bytes are not tried again.
    if (!met.decode_error.empty()) return met;
    const bool reader_wants = reader.read && !(reader.has_read && reader.has_read(met));
    if (met.has_data) {
      if (reader_wants) reader.read(met, met.data);
      return met;
    }
    // Met before for its facts alone: decoded again for its bytes.
    if (use == ContentsUse::kFacts && !reader_wants) return met;
    // Overwrites the entry in place; it held no bytes, so none are lost.
    met = Decode(module, use, codec, reader);
    return met;
  }
  // Drops every entry, and with them the references handed out earlier.
  if (kept.size() >= kMaxKept) kept.clear();
  return kept.emplace(key, Decode(module, use, codec, reader)).first->second;
}

}  // namespace tolvex
