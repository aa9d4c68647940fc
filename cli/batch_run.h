// A read-only mode over many images in one process: each image read, worked
// on and let go before the next (so no more than one is held), an image that
// cannot be read reported and passed over, the run's status the worst of
// them. With --json every image gives one document on a line of its own
// (JSON Lines), with its file name and its own exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/json_document.h"
#include "image/image_bytes.h"

namespace tolvex {

// What a mode makes of one image: its document (with --json) or its text,
// and its exit status.
struct ImageReport {
  int status = 0;
  Json doc;
  std::string text;
};

using ImageWork = std::function<ImageReport(ImageBytes& image, const std::string& name)>;

struct BatchRun {
  std::vector<std::string> names;
  bool json = false;
  // The documents as JSON Lines, each with "file" and "exit_status": a run
  // over several images or a list. Otherwise the one image's document as
  // the mode gives it alone.
  bool lines = false;
  // The first `named` names come from the command line, where "-" is
  // standard input; the names of a list after them are all files.
  std::size_t named = 0;
};

int RunOverImages(const BatchRun& batch, const ImageWork& work);

}  // namespace tolvex
