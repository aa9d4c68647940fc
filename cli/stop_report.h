// The last word of a run that stops: a fatal error, or memory that ran out,
// also where not even the error can be raised any more. Whether the image
// was replaced before the stop is kept here, readable without allocating.
#pragma once

#include <string>

#include "base/fatal_error.h"

namespace tolvex {

// The image has been renamed into place: a stop from now on says that it
// was changed all the same. Forgotten when a new run begins.
void NoteCommittedImage(const std::string& image_name);
void ForgetCommittedImage();
bool ImageCommitted();
const char* CommittedImageName();  // "" before a commit

// The run owes standard output one JSON document (--json).
void NoteJsonDocumentOwed(bool owed);

// The fatal stop's message and what became of the image, on standard
// output, or on standard error when standard output failed; status 1.
int ReportFatal(const FatalException& fatal, bool output_failed);

// Memory ran out where no message could be built: fixed texts only, and the
// JSON document a script waits for when one is owed and none was written.
int ReportOutOfMemory(bool output_failed);

// From here on a run that must end without unwinding (the error itself
// cannot be allocated) removes its hidden copy and work files, says so and
// ends with status 1 instead of an abort. argv is looked at for --json until
// the long options are read.
void InstallLastResortStop(int argc, char** argv);

}  // namespace tolvex
