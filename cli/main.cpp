/*
 * Hands the arguments and the environment to RunTolvex and returns its status.
 */
#include "cli/run.h"

int main(int argc, char** argv, char** envp) { return tolvex::RunTolvex(argc, argv, envp); }
