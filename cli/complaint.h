// The complaints of the long-option modes: "tolvex: what: why" on standard
// error. The first of a run is kept for the error document of --json.
#pragma once

#include <optional>
#include <string>

namespace tolvex {

// "tolvex: text" and a line end, control bytes made harmless.
void Complain(const std::string& text);

// The same, then the hint to --help (a command line that cannot be run).
void ComplainOfCommandLine(const std::string& text);

// The exit status of a command line that cannot be run.
inline constexpr int kBadCommandLineStatus = 2;

// ComplainOfCommandLine, giving kBadCommandLineStatus.
int RefuseCommandLine(const std::string& text);

// The first complaint since ForgetComplaints, as said (before the bytes were
// made harmless).
std::optional<std::string> FirstComplaint();
void ForgetComplaints();

}  // namespace tolvex
