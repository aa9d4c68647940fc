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

  // What the run was doing when it stopped ("decoding bios.rom"), for the
  // line after the message. Set on the way out, so the outermost caller
  // that knows better (which module of the image) has the last word.
  void SetSubject(std::string subject) { subject_ = std::move(subject); }
  const std::string& subject() const { return subject_; }

  // The image the run worked on, which the stop leaves as it was.
  void SetImage(std::string image) { image_ = std::move(image); }
  const std::string& image() const { return image_; }

 private:
  std::string message_;
  std::string subject_;
  std::string image_;
};

[[noreturn]] void FatalError(std::string_view message);

// Runs body; a fatal error on its way out learns what was being done.
template <typename Body>
auto WithFatalSubject(const std::string& subject, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (FatalException& fatal) {
    fatal.SetSubject(subject);
    throw;
  }
}

}  // namespace tolvex
