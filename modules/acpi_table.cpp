#include "modules/acpi_table.h"

#include "modules/file_bytes.h"

namespace tolvex {

std::vector<std::uint8_t> CombineAcpiTable(std::vector<std::uint8_t> table,
                                           const std::string& dsdt_path) {
  if (table.empty() || !SizeIfPresent(dsdt_path)) return table;
  const std::vector<std::uint8_t> dsdt = ReadWholeFile(dsdt_path);
  table.insert(table.end(), dsdt.begin(), dsdt.end());
  return table;
}

}  // namespace tolvex
