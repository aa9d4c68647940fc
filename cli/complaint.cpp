#include "cli/complaint.h"

#include "base/console.h"
#include "image/chain.h"

namespace tolvex {
namespace {

std::optional<std::string> g_first;

}  // namespace

void Complain(const std::string& text) {
  if (!g_first) g_first = text;
  // Earlier output goes out first, so the complaint doesn't overtake it.
  ConsoleFlush();
  ConsolePrintf(ConsoleStream::kErr, "tolvex: %s\n", PrintableName(text).c_str());
}

void ComplainOfCommandLine(const std::string& text) {
  Complain(text);
  ConsoleWrite(ConsoleStream::kErr, "Try 'tolvex --help' for more information.\n");
}

int RefuseCommandLine(const std::string& text) {
  ComplainOfCommandLine(text);
  return kBadCommandLineStatus;
}

std::optional<std::string> FirstComplaint() { return g_first; }

void ForgetComplaints() { g_first.reset(); }

}  // namespace tolvex
