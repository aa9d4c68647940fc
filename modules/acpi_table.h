// The ACPI table module: the table a program carries, followed by the DSDT.
#pragma once

#include <string>

#include "base/status.h"

namespace tolvex {

// Appends the DSDT file to the table file when the table holds anything. A
// missing DSDT adds nothing; a missing table is not created. Fails when the
// combined table cannot be written.
Status CombineAcpiTable(const std::string& table_path, const std::string& dsdt_path);

}  // namespace tolvex
