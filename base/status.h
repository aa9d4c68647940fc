// "Ok or a reason", the one convention for an operation that can fail
// without ending the run. A Status that is dropped does not compile, so no
// result is ignored by accident; a value that may be missing is a
// std::optional instead. The reason is plain text for the caller to show or
// to pass on; it may be empty when the failure was already reported.
#pragma once

#include <string>
#include <utility>

namespace tolvex {

struct [[nodiscard]] Status {
  bool ok = true;
  std::string reason;  // why not, when !ok

  explicit operator bool() const { return ok; }
};

inline Status Ok() { return {}; }
inline Status Failure(std::string reason = {}) { return {false, std::move(reason)}; }

}  // namespace tolvex
