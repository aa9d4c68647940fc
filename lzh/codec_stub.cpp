// Placeholder entry points until the codec lands; replaced by the codec's own files.
#include <cstdio>
#include <cstdlib>

#include "lzh/codec.h"

namespace tolvex {

void FatalError(std::string_view message) {
  std::printf("%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stdout);
  std::exit(1);
}
void CompressToArchive(CodecState&, std::string&, bool, const std::optional<std::string>&) {
  FatalError("codec not built yet");
}
bool ExtractFirstModule(CodecState&) { FatalError("codec not built yet"); }
ModuleIdValue ParseModuleIdString(std::string_view) { return {}; }
std::uint16_t RatioPerMille(std::uint32_t, std::uint32_t) { return 0; }

}  // namespace tolvex
