// The ACPI table module: the table a program carries, followed by the DSDT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex {

// The table followed by the DSDT file when the table holds anything. A
// missing DSDT adds nothing; one that cannot be read is a fatal stop.
std::vector<std::uint8_t> CombineAcpiTable(std::vector<std::uint8_t> table,
                                           const std::string& dsdt_path);

}  // namespace tolvex
