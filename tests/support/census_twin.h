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

// Tables of tests over the twins, one case per image so that the cases run
// side by side: the indices into CachedCensus() of the images keep takes
// (all of them without one), and a case's name ("image_093").
std::vector<std::size_t> TwinIndices(bool (*keep)(const CensusImage&) = nullptr);
std::string TwinCaseName(std::size_t index);

// The stored name the twin gives a module of that shape.
std::string TwinStoredName(const CensusModule& module);

// The record of that image ("image-NNN"); throws when there is none.
const CensusImage& CensusRecord(const std::vector<CensusImage>& census, std::string_view image);

}  // namespace tolvex::test
