#include "modules/left_files.h"

#include <utility>

#include "base/console.h"
#include "base/placed_file.h"
#include "image/chain.h"

namespace tolvex {

void LeaveFile(RunContext& run, const std::string& name, std::vector<std::uint8_t> bytes) {
  for (LeftFile& file : run.left_files) {
    if (file.name != name) continue;
    file.bytes = std::move(bytes);
    return;
  }
  run.left_files.push_back({name, std::move(bytes)});
}

void WriteLeftFiles(RunContext& run) {
  std::string unwritten;
  std::string reason;
  for (const LeftFile& file : run.left_files) {
    const Status written = PlaceFile(file.name, file.bytes);
    if (written) continue;
    if (!unwritten.empty()) unwritten += ", ";
    unwritten += file.name;
    if (reason.empty()) reason = written.reason;
  }
  run.left_files.clear();
  if (unwritten.empty()) return;
  ConsolePrintf("Notice: %s could not be written (%s); the image does not depend on it\n",
                unwritten.c_str(), PrintableName(reason).c_str());
}

}  // namespace tolvex
