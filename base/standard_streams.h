// Standard input, output and error as the run expects them. A program
// started with one of them closed (a cron job, `2>&-`) would hand that
// descriptor to the first file it opens, and a message meant for the
// terminal would be written into the image or an archive.
#pragma once

namespace tolvex {

// Opens /dev/null on each of descriptors 0-2 that is closed. Call it before
// anything else is opened. False when /dev/null could not be opened.
bool ReopenClosedStandardStreams();

// Whether descriptor fd (0-2) was closed when ReopenClosedStandardStreams ran:
// what is written there now goes nowhere.
bool StandardStreamWasClosed(int fd);

}  // namespace tolvex
