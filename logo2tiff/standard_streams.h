// Descriptors 0-2 of a program started with one of them closed (`>&-`)
// would be handed to the first file opened, and a message meant for the
// terminal written into the TIFF.
#pragma once

namespace orbm2tiff {

// Opens /dev/null on each of descriptors 0-2 that is closed; call it before
// anything else is opened. False when /dev/null could not be opened.
bool ReopenClosedStandardStreams();

}  // namespace orbm2tiff
