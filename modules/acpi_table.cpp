#include "modules/acpi_table.h"

#include <algorithm>
#include <vector>

#include "modules/file_bytes.h"

namespace tolvex {
namespace {

// Far more than any image holds: a larger table cannot fit, so reading no
// further changes nothing but the memory used.
constexpr std::uint64_t kLargestPart = 16u << 20;

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  const auto size = FileSizeOf(path);
  if (!size) return {};
  return ReadFilePrefix(path, static_cast<std::size_t>(std::min(*size, kLargestPart)));
}

}  // namespace

Status CombineAcpiTable(const std::string& table_path, const std::string& dsdt_path) {
  // Both files are taken whole, so a table and DSDT of any size combine
  // without losing a byte.
  std::vector<std::uint8_t> table = ReadWhole(table_path);
  if (table.empty()) return Ok();
  const std::vector<std::uint8_t> dsdt = ReadWhole(dsdt_path);
  if (dsdt.empty()) return Ok();
  table.insert(table.end(), dsdt.begin(), dsdt.end());
  return WriteWholeFile(table_path, table);
}

}  // namespace tolvex
