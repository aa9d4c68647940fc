/*
 * Hands the console a memory stream while an object lives, and /dev/null once it goes.
 */
#include "fuzz/support/captured_output.h"

#include <cstdlib>

#include "base/console.h"

namespace tolvex::fuzz {
namespace {

std::FILE* Null() {
  static std::FILE* const null = std::fopen("/dev/null", "w");
  return null;
}

}  // namespace

CapturedOutput::CapturedOutput() {
  stream_ = open_memstream(&buffer_, &size_);
  if (stream_ == nullptr) std::abort();
  ConsoleUse(stream_, ConsoleMode{});
}

CapturedOutput::~CapturedOutput() {
  ConsoleFlush();
  if (Null() != nullptr) ConsoleUse(Null(), ConsoleMode{});
  // The close comes before the free, since it may still write to the buffer.
  std::fclose(stream_);
  std::free(buffer_);
}

std::string CapturedOutput::Text() {
  ConsoleFlush();
  // buffer_ and size_ are current only after a flush.
  std::fflush(stream_);
  return std::string(buffer_, size_);
}

}  // namespace tolvex::fuzz
