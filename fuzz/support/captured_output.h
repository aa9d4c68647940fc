// What the code under test prints on the console's standard output, caught
// in memory for the checks of a target; /dev/null again afterwards.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tolvex::fuzz {

struct CapturedOutput {
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything printed so far.
  std::string Text();

 private:
  std::FILE* stream_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tolvex::fuzz
