// Twins of the census images: synthetic images with the real image's size,
// marker record, layout, module headers (offsets, sizes, IDs, names of the
// same shape), stray bytes after the chain, checksum places, picture and
// microcode forms, and made-up contents. Every module decodes to its
// unpacked size with a right CRC inside its packed size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/census.h"

namespace tolvex::test {

// The twin's bytes; throws when a record is not self-consistent or a
// module's contents cannot be packed into its packed size.
std::vector<std::uint8_t> BuildTwin(const CensusImage& image);

// The twin of that record, built once per process and kept.
const std::vector<std::uint8_t>& CachedTwin(const CensusImage& image);

// The census, read once per process.
const std::vector<CensusImage>& CachedCensus();

// The stored name the twin gives a module of that shape.
std::string TwinStoredName(const CensusModule& module);

// The record of that image ("image-NNN"); throws when there is none.
const CensusImage& CensusRecord(const std::vector<CensusImage>& census, std::string_view image);

}  // namespace tolvex::test
