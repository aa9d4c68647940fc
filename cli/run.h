#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvex {

// The whole run of tolvex: gives the exit status.
int RunTolvex(int argc, char** argv, char** envp);

// The same run of the option words on an image in memory, committing nothing
// (for the fuzz targets). args are the whole command line, program name
// first, as for RunTolvex; the image name in it names the image in messages
// and for the work files. The --microcode-... operations run on the image
// in memory too; the other modes that open an image of their own
// (--verify, --extract-all, ...) do not run; a --json listing is the option
// words' run with a document.
// The run works on a copy of image put into result (whose memory is reused);
// image must stay as it is until the call returns. On return result holds
// the run's result, its checksums rewritten when an option changed it, or
// after a fatal stop the image as given; console output, work files and exit
// status are those of the real run.
int RunTolvexInMemory(const std::vector<std::string>& args, char** envp,
                      std::span<const std::uint8_t> image, std::vector<std::uint8_t>& result);

}  // namespace tolvex
