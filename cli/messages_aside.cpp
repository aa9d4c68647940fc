/*
 * Switches the console's target to standard error and back.
 */
#include "cli/messages_aside.h"

#include <cstdio>

namespace tolvex {

MessagesAside::MessagesAside(bool active)
    : active_(active), before_(ConsoleTargetOf(ConsoleStream::kOut)) {
  if (active_) ConsoleUse(stderr, DetectConsoleMode(stderr));
}

void MessagesAside::End() {
  if (!active_) return;
  ConsoleFlush();
  ConsoleUse(before_.stream, before_.mode);
  // Cleared so that the destructor's End does nothing after an explicit one.
  active_ = false;
}

}  // namespace tolvex
