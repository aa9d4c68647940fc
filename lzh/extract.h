// Extraction of an archive's first module into a file of the caller's choice.
#pragma once

#include <string>

#include "lzh/codec.h"

namespace tolvex {

// As ExtractFirstModule, writing to output_path instead of "original.tmp".
bool ExtractFirstModuleTo(CodecState& codec, const std::string& output_path);

}  // namespace tolvex
