// `tolvex --extract-all DIR IMAGE`: every module decoded into a new
// directory, with manifest.json beside them. Nothing is written outside DIR,
// whatever the stored names hold.
#pragma once

#include <string>
#include <string_view>

#include "image/image_bytes.h"

namespace tolvex {

// The file name of module `index`: the index, the listing name and the last
// component of the stored name, with nothing that could leave the directory
// or hide the file ("/", "\", control bytes, a leading ".").
std::string ExtractFileName(unsigned index, std::string_view listing_name,
                            std::string_view stored_name);

// The exit status: 0 when every module decoded, 1 otherwise (a module that
// does not decode is saved raw as NN.lzh), 1 when DIR cannot be used. With
// json, standard output gets the manifest instead of one line per file.
int RunExtractAll(const std::string& image_name, const std::string& dir, bool json);

// The same on an image already read (the fuzz target's lies in memory).
int ExtractAllOfReadImage(ImageBytes& image, const std::string& image_name, const std::string& dir,
                          bool json);

}  // namespace tolvex
