// Placeholder until the front end lands.
#include "cli/console/console.h"
#include "cli/run.h"

namespace tolvex {
int RunTolvex(int, char**, char**) {
  ConsoleWrite("TOLVEX V2.15\n");
  return 0;
}
}  // namespace tolvex
