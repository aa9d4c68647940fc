// How a target reports a broken check.
#pragma once

namespace tolvex::fuzz {

// Says what broke on standard error, then stops the fuzzer with a crash
// report and the input kept.
[[noreturn]] void Fault(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Makes an exception that escapes the code under test say what it was
// before the process ends.
void ReportUncaughtExceptions();

}  // namespace tolvex::fuzz
