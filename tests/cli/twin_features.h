// The features a user of a real image runs, each run with the real binaries
// on a copy of a census twin in a scratch directory, with what the user of
// that real image would see checked against the census.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/census.h"

namespace tolvex::test {

enum class Verdict {
  kHeld,           // the feature did what a user of the real image expects
  kRefused,        // the tool refused clearly: /err exit status 1, image unchanged
  kNotApplicable,  // the twin has nothing for the feature to work on
  kFailed,         // anything else
};

struct FeatureResult {
  Verdict verdict = Verdict::kFailed;
  std::string detail;  // what went wrong, or why the feature does not apply
};

struct TwinFeature {
  const char* name;
  FeatureResult (*run)(const CensusImage& record, const std::filesystem::path& dir);
};

// Every feature, in table order.
const std::vector<TwinFeature>& TwinFeatures();

}  // namespace tolvex::test
