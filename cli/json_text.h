// Bytes from an image as JSON strings: each byte is the Latin-1 character of
// its value, so any stored name gives valid JSON (the writer escapes control
// characters).
#pragma once

#include <string>
#include <string_view>

namespace tolvex {

// UTF-8 text of the Latin-1 characters of the bytes.
std::string Latin1Text(std::string_view bytes);

}  // namespace tolvex
