// The merge and removal rules of the module's update set, and the blocks of
// a module.
#include "microcode/microcode_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "microcode/microcode_blocks.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// seed changes the update's content but not its cpuid, flags or revision. Two updates that differ
// in seed alone therefore look the same in a summary, yet are not the same update to the merge.
MicrocodeUpdate U(std::uint32_t cpuid, std::uint32_t flags, std::uint32_t revision,
                  std::uint8_t seed = 0) {
  return DecodeUpdate(
      MakeUpdate({.cpuid = cpuid, .flags = flags, .revision = revision, .seed = seed}));
}

// A block that is no update (a bridge table entry, say): header version 0.
MicrocodeUpdate Other() { return DecodeUpdate(MakeUpdate({.cpuid = 0x0A51, .header_version = 0})); }

// Joins the blocks in module order, so comparing the text checks positions as well as contents.
std::string Summary(const std::vector<MicrocodeUpdate>& blocks) {
  std::string out;
  for (const MicrocodeUpdate& b : blocks) {
    if (!out.empty()) out += ", ";
    out += IsUpdate(b) ? DescribeUpdate(b) : "other";
  }
  return out;
}

std::vector<std::string> Lines(const UpdateEdit& edit) {
  std::vector<std::string> lines;
  for (const UpdateChange& c : edit.changes) lines.push_back(DescribeChange(c));
  return lines;
}

// An update in the module matches one from the package when the cpuid is equal and the flags share
// at least one bit. The rows cover what follows from a match (replace, refuse or leave alone) and
// from none (append).
TEST(MicrocodeMerge, RulesByCpuidFlagsAndRevision) {
  struct Case {
    const char* name;
    std::vector<MicrocodeUpdate> module;
    std::vector<MicrocodeUpdate> package;
    // Lets a package update replace one of equal or higher revision, which is refused otherwise.
    bool force;
    std::string after;
    std::vector<std::string> lines;
    // Independent of changed: when one package update is added and another refused, both are true.
    bool refused;
    bool changed;
  };
  // Flags 01 and 02 share no bit, so revision 03 is appended beside revision 08 without comparing
  // them. Flags 06 overlap both 02 and 04, so one new update takes the place of the first match,
  // the second match disappears, and two change lines are reported. Equal revisions are refused if
  // the bytes differ, but count as unchanged if the updates are identical.
  const Case cases[] = {
      {"add_to_empty",
       {},
       {U(0x0A51, 0x04, 0x08)},
       false,
       "0A51 flags 04 revision 08",
       {"added 0A51 flags 04 revision 08"},
       false,
       true},
      {"replace_lower_revision",
       {U(0x0A51, 0x04, 0x08), U(0x0B62, 0x10, 0x05)},
       {U(0x0A51, 0x04, 0x10)},
       false,
       "0A51 flags 04 revision 10, 0B62 flags 10 revision 05",
       {"replaced 0A51 flags 04 revision 08 -> 10"},
       false,
       true},
      {"refuse_lower_revision",
       {U(0x0A51, 0x04, 0x10)},
       {U(0x0A51, 0x04, 0x08)},
       false,
       "0A51 flags 04 revision 10",
       {"refused 0A51 flags 04 revision 08: the module holds the higher revision 10"},
       true,
       false},
      {"force_lower_revision",
       {U(0x0A51, 0x04, 0x10)},
       {U(0x0A51, 0x04, 0x08)},
       true,
       "0A51 flags 04 revision 08",
       {"replaced 0A51 flags 04 revision 10 -> 08"},
       false,
       true},
      {"refuse_equal_revision",
       {U(0x0A51, 0x04, 0x08, 1)},
       {U(0x0A51, 0x04, 0x08, 2)},
       false,
       "0A51 flags 04 revision 08",
       {"refused 0A51 flags 04 revision 08: the module holds this revision already"},
       true,
       false},
      {"force_equal_revision",
       {U(0x0A51, 0x04, 0x08, 1)},
       {U(0x0A51, 0x04, 0x08, 2)},
       true,
       "0A51 flags 04 revision 08",
       {"replaced 0A51 flags 04 revision 08 -> 08"},
       false,
       true},
      {"same_update_again",
       {U(0x0A51, 0x04, 0x08)},
       {U(0x0A51, 0x04, 0x08)},
       false,
       "0A51 flags 04 revision 08",
       {"unchanged 0A51 flags 04 revision 08: the module holds the same update"},
       false,
       false},
      {"flags_apart_append",
       {U(0x0A51, 0x01, 0x08)},
       {U(0x0A51, 0x02, 0x03)},
       false,
       "0A51 flags 01 revision 08, 0A51 flags 02 revision 03",
       {"added 0A51 flags 02 revision 03"},
       false,
       true},
      {"other_cpuid_append",
       {U(0x0A51, 0x04, 0x08)},
       {U(0x0A52, 0x04, 0x01)},
       false,
       "0A51 flags 04 revision 08, 0A52 flags 04 revision 01",
       {"added 0A52 flags 04 revision 01"},
       false,
       true},
      {"overlapping_flags_replace_both_in_place_of_the_first",
       {U(0x0B62, 0x01, 0x01), U(0x0A51, 0x02, 0x07), Other(), U(0x0A51, 0x04, 0x08)},
       {U(0x0A51, 0x06, 0x10)},
       false,
       "0B62 flags 01 revision 01, 0A51 flags 06 revision 10, other",
       {"replaced 0A51 flags 02 -> 06 revision 07 -> 10",
        "replaced 0A51 flags 04 -> 06 revision 08 -> 10"},
       false,
       true},
      {"one_refusal_among_several",
       {U(0x0A51, 0x04, 0x10)},
       {U(0x0C73, 0x01, 0x02), U(0x0A51, 0x04, 0x08)},
       false,
       "0A51 flags 04 revision 10, 0C73 flags 01 revision 02",
       {"added 0C73 flags 01 revision 02",
        "refused 0A51 flags 04 revision 08: the module holds the higher revision 10"},
       true,
       true},
      {"later_package_update_meets_the_earlier",
       {},
       {U(0x0A51, 0x04, 0x08), U(0x0A51, 0x04, 0x09)},
       false,
       "0A51 flags 04 revision 09",
       {"added 0A51 flags 04 revision 08", "replaced 0A51 flags 04 revision 08 -> 09"},
       false,
       true},
      {"blocks_that_are_no_updates_never_match",
       {Other()},
       {U(0x0A51, 0x04, 0x08)},
       false,
       "other, 0A51 flags 04 revision 08",
       {"added 0A51 flags 04 revision 08"},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Package updates are applied in order, each meeting the result of those before it: revisions
    // 08 and 09 of one update in the same package leave 09, with one line for the addition and one
    // for the replacement.
    const UpdateEdit edit = MergeUpdates(c.module, c.package, c.force);
    EXPECT_EQ(Summary(edit.updates), c.after);
    EXPECT_EQ(Lines(edit), c.lines);
    EXPECT_EQ(edit.Refused(), c.refused);
    EXPECT_EQ(edit.Changed(), c.changed);
  }
}

TEST(MicrocodeMerge, RemovalByCpuidAndFlags) {
  // The last block carries cpuid 0A51 too, but it is not an update, so selecting 0A51 has to leave
  // it in place.
  const std::vector<MicrocodeUpdate> module = {U(0x0A51, 0x01, 0x08), U(0x0B62, 0x10, 0x05),
                                               U(0x0A51, 0x06, 0x03), Other()};
  struct Case {
    const char* selector;
    std::string after;
    std::vector<std::string> lines;
  };
  // Flags in a selector work as a mask and need not be equal: /2 removes the update with flags 06
  // because they share bit 02, /07 reaches both 01 and 06, and /08 touches neither. Without flags,
  // every update of that cpuid goes. A selector that matches nothing is no error; it gives the
  // same blocks and no lines.
  const Case cases[] = {
      {"0A51",
       "0B62 flags 10 revision 05, other",
       {"removed 0A51 flags 01 revision 08", "removed 0A51 flags 06 revision 03"}},
      {"0xa51/2",
       "0A51 flags 01 revision 08, 0B62 flags 10 revision 05, other",
       {"removed 0A51 flags 06 revision 03"}},
      {"A51/07",
       "0B62 flags 10 revision 05, other",
       {"removed 0A51 flags 01 revision 08", "removed 0A51 flags 06 revision 03"}},
      {"0A51/08",
       "0A51 flags 01 revision 08, 0B62 flags 10 revision 05, 0A51 flags 06 revision 03, other",
       {}},
      {"0D84",
       "0A51 flags 01 revision 08, 0B62 flags 10 revision 05, 0A51 flags 06 revision 03, other",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    const auto selector = ParseUpdateSelector(c.selector);
    // Must stop here on failure, since the next line dereferences the selector.
    ASSERT_TRUE(selector);
    const UpdateEdit edit = RemoveUpdates(module, *selector);
    EXPECT_EQ(Summary(edit.updates), c.after);
    EXPECT_EQ(Lines(edit), c.lines);
    // The edit counts as changed exactly when at least one removal is reported.
    EXPECT_EQ(edit.Changed(), !c.lines.empty());
  }
}

TEST(MicrocodeMerge, SelectorSpelling) {
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t cpuid;
    // Empty means that no mask was given, which selects by cpuid alone and differs from a mask of
    // 0.
    std::optional<std::uint32_t> flags;
  };
  // Numbers are hexadecimal with or without 0x, so 686/0x10 has mask 0x10. Eight digits are
  // accepted and nine refused. A slash needs digits on both sides, a second slash is refused, and
  // 0x alone is no number.
  const Case cases[] = {
      {"0686", true, 0x686, std::nullopt},
      {"0x5A0B7", true, 0x5A0B7, std::nullopt},
      {"686/04", true, 0x686, 0x04},
      {"686/0x10", true, 0x686, 0x10},
      {"FFFFFFFF", true, 0xFFFFFFFF, std::nullopt},
      {"", false, 0, std::nullopt},
      {"/04", false, 0, std::nullopt},
      {"686/", false, 0, std::nullopt},
      {"68G", false, 0, std::nullopt},
      {"123456789", false, 0, std::nullopt},
      {"686/04/1", false, 0, std::nullopt},
      {"0x", false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto selector = ParseUpdateSelector(c.text);
    // Checked before the contents, because a refused text yields no selector to look into.
    ASSERT_EQ(selector.has_value(), c.valid);
    if (!selector) continue;
    EXPECT_EQ(selector->cpuid, c.cpuid);
    EXPECT_EQ(selector->flags, c.flags);
  }
}

TEST(MicrocodeBlocks, SplitAndJoinKeepEveryByte) {
  const Bytes data = JoinUpdates({MakeUpdate({.cpuid = 1}), MakeUpdate({.cpuid = 2})});
  const MicrocodeBlocks whole = SplitMicrocodeModule(data);
  ASSERT_EQ(whole.blocks.size(), 2u);
  EXPECT_EQ(whole.trailing_bytes, 0u);
  // Splitting and then joining must give back identical bytes, so a module that is merely read and
  // rewritten does not change.
  EXPECT_EQ(JoinMicrocodeModule(whole.blocks), data);

  Bytes longer = data;
  // 100 bytes are too few for another block, so they are counted as trailing bytes and the two
  // blocks before them are still found.
  longer.insert(longer.end(), 100, 0x5A);
  const MicrocodeBlocks partial = SplitMicrocodeModule(longer);
  EXPECT_EQ(partial.blocks.size(), 2u);
  EXPECT_EQ(partial.trailing_bytes, 100u);
  // Neither 2047 zero bytes nor empty data hold a whole block, and both must give an empty list.
  EXPECT_EQ(SplitMicrocodeModule(Bytes(2047, 0)).blocks.size(), 0u);
  EXPECT_TRUE(SplitMicrocodeModule(Bytes{}).blocks.empty());
}

}  // namespace
}  // namespace tolvex::test
