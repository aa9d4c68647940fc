// Reads, writes, seeks and closes of the run's files (inputs, work files,
// the codec's archives) whose failure is a fatal stop naming the file and
// the reason: a disk that fails is no end of file, and a write that did not
// happen is never taken for one that did. Nothing is committed after it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tolvex {

// The stream's file as the run named it (relative to the current directory
// when it lies there).
std::string StreamName(std::FILE* stream);

// Stops the run: "Can't <doing> <file>: <reason>".
[[noreturn]] void StopOnIoError(std::FILE* stream, const char* doing, int error);

// fread that gives fewer bytes only at the end of the file.
std::size_t ReadOrStop(void* buffer, std::size_t count, std::FILE* stream);
// fgetc, EOF only at the end of the file.
int GetOrStop(std::FILE* stream);
void WriteOrStop(const void* bytes, std::size_t count, std::FILE* stream);
void SeekOrStop(std::FILE* stream, long long offset, int whence = SEEK_SET);
void FlushOrStop(std::FILE* stream);
// Closes the stream (always); a failure to write out its last bytes stops.
void CloseOrStop(std::FILE* stream);

}  // namespace tolvex
