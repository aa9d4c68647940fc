#pragma once

namespace tolvex {

// The whole run of tolvex: gives the exit status.
int RunTolvex(int argc, char** argv, char** envp);

}  // namespace tolvex
