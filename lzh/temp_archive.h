// The temporary archive of a compression in progress, and the clean-up that
// closes and deletes it at program exit (also after a fatal error).
#pragma once

#include <cstdio>
#include <string>

namespace tolvex {

// Creates a file with a fresh unique name in the current directory, opened
// for reading and writing as bytes, and registers the exit clean-up. Gives
// nullptr when no such file can be made. A temporary archive left over from
// an earlier call is removed first.
std::FILE* CreateTempArchive();

// The name of the temporary archive now registered ("" when none).
const std::string& TempArchiveName();

// Closes the registered stream; gives false when closing reports an error.
// The file stays registered for deletion until TempArchiveRenamed.
bool CloseTempArchive();

// The file has been renamed into place: nothing is left to clean up.
void TempArchiveRenamed();

// Closes and deletes whatever is still registered. Safe to call repeatedly.
void CleanUpTempArchive();

}  // namespace tolvex
