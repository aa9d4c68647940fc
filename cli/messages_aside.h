// Standard output kept for one thing alone (a JSON document, a module's
// bytes): while a MessagesAside is active, the messages, listings and
// prompts go to standard error instead.
#pragma once

#include "base/console.h"

namespace tolvex {

class MessagesAside {
 public:
  explicit MessagesAside(bool active);
  ~MessagesAside() { End(); }
  MessagesAside(const MessagesAside&) = delete;
  MessagesAside& operator=(const MessagesAside&) = delete;

  // The messages go where they went before.
  void End();

 private:
  bool active_;
  ConsoleTarget before_;
};

}  // namespace tolvex
