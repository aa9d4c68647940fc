// What the tests of the System BIOS modes read back from an image: a module
// as an independent LHA decoder decodes it, and the checks every
// replacement must pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "tests/support/census.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {

// The module at offset, its whole extent (header, packed data, closing byte).
std::vector<std::uint8_t> ModuleAt(std::span<const std::uint8_t> image, std::uint32_t offset);

// What lhasa decodes the module to, as a one-module archive in dir.
std::vector<std::uint8_t> LhasaDecoded(const ScratchDir& dir, std::span<const std::uint8_t> module);

// The 8-bit sum of the bytes.
std::uint8_t SumOf(std::span<const std::uint8_t> bytes);

// The System BIOS of the twin before (census record) was replaced by one
// decoding to patched, giving after and the run's document: the header kept
// but for sizes, CRC and sum, the module as lhasa decodes it, its sum byte,
// the chain where the extent rule puts it with its leftovers and nothing
// else moved, and an image that verifies.
void ExpectReplaced(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                    const CensusImage& record, const nlohmann::json& doc,
                    const std::vector<std::uint8_t>& patched, const ScratchDir& dir);

}  // namespace tolvex::test
