#include <cstdio>
#include <cstdlib>

#include "lzh/codec.h"
#include "lzh/temp_archive.h"

namespace tolvex {

void FatalError(std::string_view message) {
  std::printf("%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
  // Also done by the exit handler; done here first so that nothing of a
  // half-written archive survives even if exit handlers are skipped.
  CleanUpTempArchive();
  std::exit(1);
}

}  // namespace tolvex
