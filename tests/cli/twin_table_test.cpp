// Every feature on the twin of every image of the census: each row of the
// table is one feature with the outcome a user of that real image expects.
// Where a feature cannot work on an image, the refusals table says why and
// the row expects the clear refusal; the known faults table holds the pairs
// that still fail for a fault not fixed yet, each with its reason, and a
// pair that holds again must leave that table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "tests/cli/twin_features.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

struct Expectation {
  std::string_view image;
  std::string_view feature;
  std::string_view reason;
};

// Features that cannot work on the real image, so the tool must refuse.
const std::vector<Expectation> kRefusals = {
    {"image-035", "/logo in the picture's own form",
     "its logo-family module 4011h is an option ROM, a form tolvex does not know"},
    {"image-107", "/epa in the picture's own form",
     "its EPA picture is the 70-byte emblem alone, a form tolvex does not know"},
};

// Open faults: the expectation above stays right, the tool does not meet it yet.
const std::vector<Expectation> kKnownFaults = {};

const Expectation* Find(const std::vector<Expectation>& table, const std::string& image,
                        std::string_view feature) {
  for (const Expectation& e : table)
    if (e.image == image && e.feature == feature) return &e;
  return nullptr;
}

class TwinTable : public testing::TestWithParam<std::size_t> {};

TEST_P(TwinTable, EveryFeatureAsOnTheRealImage) {
  const CensusImage& record = CachedCensus().at(GetParam());
  ScratchDir dir;
  int held = 0, refused = 0, not_applicable = 0, known = 0, failed = 0;
  std::string why_not;  // the features that do not apply, and why
  for (const TwinFeature& feature : TwinFeatures()) {
    SCOPED_TRACE(record.image + ": " + feature.name);
    const FeatureResult result = feature.run(record, dir.path);
    const Expectation* refusal = Find(kRefusals, record.image, feature.name);
    const Expectation* fault = Find(kKnownFaults, record.image, feature.name);
    const Verdict expected = fault                                       ? Verdict::kFailed
                             : refusal                                   ? Verdict::kRefused
                             : result.verdict == Verdict::kNotApplicable ? Verdict::kNotApplicable
                                                                         : Verdict::kHeld;
    if (result.verdict != expected) {
      ++failed;
      ADD_FAILURE() << "FAULT " << record.image << " | " << feature.name << " | "
                    << (fault ? "holds again; take it out of kKnownFaults (" +
                                    std::string(fault->reason) + ")"
                        : refusal ? "expected the refusal (" + std::string(refusal->reason) + "): "
                                  : std::string())
                    << result.detail;
      continue;
    }
    known += fault ? 1 : 0;
    refused += refusal ? 1 : 0;
    if (expected == Verdict::kNotApplicable) {
      ++not_applicable;
      why_not += std::string("; ") + feature.name + ": " + result.detail;
    }
    held += expected == Verdict::kHeld ? 1 : 0;
  }
  std::printf("twin %s: %d held, %d refused, %d not applicable, %d known faults, %d failed%s\n",
              record.image.c_str(), held, refused, not_applicable, known, failed, why_not.c_str());
}

INSTANTIATE_TEST_SUITE_P(Census, TwinTable, testing::ValuesIn(TwinIndices()),
                         [](const auto& info) { return TwinCaseName(info.param); });

}  // namespace
}  // namespace tolvex::test
