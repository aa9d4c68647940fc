// The codec's one fatal path. FatalError throws FatalException with the
// message; the command front end catches it once, prints the message and a
// line break on standard output and ends with status 1. Every file and copy
// of the run removes itself as the stack unwinds.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tolvex {

class FatalException : public std::exception {
 public:
  explicit FatalException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void FatalError(std::string_view message);

}  // namespace tolvex
