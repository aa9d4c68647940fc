/*
 * Copies the message into a FatalException and throws it.
 */
#include "base/fatal_error.h"

namespace tolvex {

void FatalError(std::string_view message) { throw FatalException(std::string(message)); }

}  // namespace tolvex
