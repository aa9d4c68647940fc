#include "modules/extract_name.h"

namespace tolvex {

std::string DefaultExtractName(std::string_view stored_name) {
  const auto cut = stored_name.find_last_of("/\\:");
  if (cut != std::string_view::npos) stored_name.remove_prefix(cut + 1);
  std::string name(stored_name);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    // C1 bytes too: a terminal that shows the name reads them as controls.
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) c = '_';
  }
  if (name.empty() || name == "." || name == "..") return "module.bin";
  return name;
}

std::string DamagedFileName(std::string_view name) { return std::string(name) + ".damaged"; }

}  // namespace tolvex
