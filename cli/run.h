#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex {

// The whole run of tolvex: gives the exit status.
int RunTolvex(int argc, char** argv, char** envp);

// The same run of the option words on an image in memory, committing nothing
// (for the fuzz targets). args are the whole command line, program name
// first, as for RunTolvex; the image name in it names the image in messages
// and for the work files. The modes that open an image of their own
// (--verify, --extract-all, --microcode-...) do not run; a --json listing
// is the option words' run with a document.
// On return image holds the run's result, its checksums rewritten when an
// option changed it; console output, work files and exit status are those of
// the real run.
int RunTolvexInMemory(const std::vector<std::string>& args, char** envp,
                      std::vector<std::uint8_t>& image);

}  // namespace tolvex
