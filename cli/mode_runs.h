// The runs of the modes of the mode table, and the images their command
// lines name.
#pragma once

#include <string>
#include <vector>

#include "cli/mode_table.h"

namespace tolvex {

int RunHelpMode(const ModeCall& call);
int RunVersionMode(const ModeCall& call);
int RunDiffMode(const ModeCall& call);
int RunRewriteChecksumsMode(const ModeCall& call);
int RunExtractAllMode(const ModeCall& call);
int RunListRomsMode(const ModeCall& call);
int RunListPicturesMode(const ModeCall& call);
int RunVerifyMode(const ModeCall& call);
int RunIdentifyMode(const ModeCall& call);
int RunMicrocodeModeOf(const ModeCall& call);
int RunSystemBiosModeOf(const ModeCall& call);
int RunJsonListingMode(const ModeCall& call);

// The images a mode reads: the words after the options up to a "/D" that
// ends them, or the image _last names when the words begin with an option
// word. More than one only where the mode takes several.
struct NamedImages {
  std::vector<std::string> names;
  std::string refusal;  // not empty: the words are refused with it
};
NamedImages NameImages(const ModeCall& call);

}  // namespace tolvex
