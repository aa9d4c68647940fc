// SHA-256 of a byte string, for naming a module's contents so that the same
// ROM, logo or microcode is found again across images whatever its header
// says. Kept here rather than taken from a crypto library so that the
// native and the WebAssembly builds hash with the same few lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tolvex {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Which code hashes the blocks: the processor's SHA instructions where it
// has them (x86-64), otherwise the portable rounds.
enum class Sha256Engine { kBest, kPortable };

// Fed in pieces of any size; Finish gives the digest and ends it.
class Sha256 {
 public:
  explicit Sha256(Sha256Engine engine = Sha256Engine::kBest);
  void Update(std::span<const std::uint8_t> bytes);
  Sha256Digest Finish();

 private:
  void Blocks(const std::uint8_t* data, std::size_t count);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;
  [[maybe_unused]] bool hardware_ = false;  // read only where the SHA instructions exist
};

Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes);

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string DigestHex(const Sha256Digest& digest);

}  // namespace tolvex
