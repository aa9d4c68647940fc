// The microcode options through the real tool on builder images: what the
// module holds afterwards, the lines printed, the refusals that leave the
// image as it was, and that /D shows the new set.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/modules/tool_fixture.h"
#include "tests/support/microcode_builder.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kMicrocodeId = 0x4001;
// E000h, or 57344 bytes. The test of an add that doesn't fit sizes its filler module from this.
constexpr std::uint32_t kArea = 0x1E000 - 0x10000;  // chain_start to area_end

// The first two share CPUID and flags and differ in revision, so one can replace the other. The
// last two share a CPUID, but their flags 01 and 06 have no bit in common, so they stand side by
// side in a module and a selector with flags can pick one of them.
const Bytes kA08 = MakeUpdate({.cpuid = 0x0A51, .flags = 0x04, .revision = 0x08});
const Bytes kA10 = MakeUpdate({.cpuid = 0x0A51, .flags = 0x04, .revision = 0x10});
const Bytes kB05 = MakeUpdate({.cpuid = 0x0B62, .flags = 0x10, .revision = 0x05});
const Bytes kC01 = MakeUpdate({.cpuid = 0x0C73, .flags = 0x01, .revision = 0x03});
const Bytes kC06 = MakeUpdate({.cpuid = 0x0C73, .flags = 0x06, .revision = 0x07});

// An empty list gives a module that is present but has no data, which is not the same case as an
// image without the module.
TestModule MicrocodeModule(const std::vector<Bytes>& blocks) {
  return RomModule(kMicrocodeId, "CPUCODE.BIN", JoinUpdates(blocks));
}

struct MicrocodeFixture : ToolFixture {
  // tolvex OPTIONS... bios.bin
  ToolRun Micro(std::vector<std::string> options) const {
    options.push_back(kImageName);
    ToolOptions run;
    run.cwd = dir.path;
    run.env = {{"NO_COLOR", "1"}};
    return RunTolvex(options, run);
  }

  // The checks of every changing run, then the microcode module's blocks:
  // it decodes, holds whole updates that each sum to 0, and equals expected.
  void ExpectModule(const std::vector<Bytes>& expected, const char* stored_name = "CPUCODE.BIN") {
    // The general checks on a changed image come first and also return the chain. The pointers
    // collected below point into that vector, so it has to stay alive and unchanged until the end
    // of the method.
    const auto chain = CheckChangedImage(recipe, before, Image());
    std::vector<const ChainModule*> microcode;
    for (const ChainModule& m : chain)
      if (m.module_id == kMicrocodeId) microcode.push_back(&m);
    // An empty expectation means that the module itself is gone, not that it is there with no
    // data. This way out skips the check of /D, so a caller that wants it calls ExpectDisplayed
    // itself.
    if (expected.empty()) {
      EXPECT_TRUE(microcode.empty()) << "a microcode module is left";
      return;
    }
    ASSERT_EQ(microcode.size(), 1u);
    EXPECT_EQ(microcode[0]->header.name, stored_name);
    const Bytes data = DecodeModuleAt(Image(), microcode[0]->offset);
    // Checked before the loop, so that each sum below starts at a whole update. A failed ASSERT
    // leaves only this method; the test that called it goes on.
    ASSERT_EQ(data.size() % 2048, 0u);
    for (std::size_t at = 0; at < data.size(); at += 2048)
      EXPECT_EQ(WordSum32(data, at), 0u) << "update at " << at;
    EXPECT_EQ(data, JoinUpdates(expected));
    ExpectDisplayed(expected);
  }

  // The entries of /D's microcode table: package name, revision, CPUID.
  void ExpectDisplayed(const std::vector<Bytes>& expected) const {
    ToolOptions options;
    options.cwd = dir.path;
    options.env = {{"NO_COLOR", "1"}};
    const ToolRun listing = RunTolvex({kImageName, "/D"}, options);
    ASSERT_EQ(listing.exit_status, 0);
    // Cut at the table's heading, so that nothing printed before it can match the pattern below.
    const std::string table = listing.out.substr(listing.out.find("** Micro Code Information **"));
    // The package names are padded to six characters, as in the lines built below. MOBILE is
    // matched although no expected line has it: an entry shown that way then makes the lists
    // differ instead of being passed over.
    const std::regex entry("(MOBILE|SLOT1 |SLOT2 |PPGA  ) ([0-9A-F]{2})   ([0-9A-F]{4})");
    std::vector<std::string> shown;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), entry);
         it != std::sregex_iterator(); ++it)
      shown.push_back((*it)[0]);
    std::vector<std::string> wanted;
    for (const Bytes& u : expected) {
      // Byte 24 holds the flags, byte 4 the low byte of the revision, and bytes 12 and 13 the
      // CPUID, low byte first. The update kA08 has flags 4 and gives "SLOT2  08   0A51"; flags
      // other than 4 and 16 are expected as SLOT1.
      const char* package = u[24] == 4 ? "SLOT2 " : u[24] == 16 ? "PPGA  " : "SLOT1 ";
      char text[32];
      std::snprintf(text, sizeof text, "%s %02X   %02X%02X", package, u[4], u[13], u[12]);
      wanted.push_back(text);
    }
    EXPECT_EQ(shown, wanted) << table;
  }

  void ExpectUnchanged(const ToolRun& run) const {
    // Besides the same image bytes, the directory may hold only the image and the package files a
    // test put there, whose names begin with pkg. A temporary or partly written file left by a
    // refused run fails here.
    EXPECT_EQ(Image(), before);
    std::vector<std::string> left = ListDirectory(dir.path);
    for (const std::string& name : left)
      EXPECT_TRUE(name == kImageName || name.starts_with("pkg")) << name << " left behind\n"
                                                                 << run.out << run.err;
  }
};

TEST(Microcode, AddsReplacesAndRefusesByRevision) {
  struct Case {
    const char* name;
    std::vector<Bytes> module;
    std::vector<Bytes> package;
    std::vector<std::string> options;
    int status;
    std::string lines;
    std::vector<Bytes> after;  // empty with status 1: the image stays as it was
  };
  // Lines follow the order of the package, while the module keeps its own: in replace_and_append
  // the 0B62 line is printed first, yet the new 0A51 update stays in the old one's place and 0B62
  // goes after it. In the last case the line for 0B62 is still printed, but the refusal of the
  // other update keeps both out.
  const Case cases[] = {
      {"add_to_an_empty_module",
       {},
       {kA08, kB05},
       {},
       0,
       "added 0A51 flags 04 revision 08\nadded 0B62 flags 10 revision 05\n",
       {kA08, kB05}},
      {"replace_a_lower_revision",
       {kA08, kB05},
       {kA10},
       {},
       0,
       "replaced 0A51 flags 04 revision 08 -> 10\n",
       {kA10, kB05}},
      {"replace_and_append",
       {kA08},
       {kB05, kA10},
       {},
       0,
       "added 0B62 flags 10 revision 05\nreplaced 0A51 flags 04 revision 08 -> 10\n",
       {kA10, kB05}},
      {"refuse_a_lower_revision",
       {kA10, kB05},
       {kA08},
       {},
       1,
       "refused 0A51 flags 04 revision 08: the module holds the higher revision 10\n",
       {}},
      {"force_a_lower_revision",
       {kA10, kB05},
       {kA08},
       {"--force"},
       0,
       "replaced 0A51 flags 04 revision 10 -> 08\n",
       {kA08, kB05}},
      {"one_refusal_refuses_the_whole_package",
       {kA10},
       {kB05, kA08},
       {},
       1,
       "added 0B62 flags 10 revision 05\n"
       "refused 0A51 flags 04 revision 08: the module holds the higher revision 10\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MicrocodeFixture f;
    f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(3000, 4)),
                        MicrocodeModule(c.module)};
    f.Build();
    f.Put("pkg.bin", JoinUpdates(c.package));
    std::vector<std::string> options = c.options;
    // Put in front of the case's own options, so --force, where it is given, comes after the
    // package name.
    options.insert(options.begin(), {"--microcode-add", "pkg.bin"});
    const ToolRun run = f.Micro(options);
    EXPECT_EQ(run.exit_status, c.status) << run.out << run.err;
    // The whole of standard output is compared, so an extra line fails as well. The reason for a
    // refusal is looked for on standard error.
    EXPECT_EQ(run.out, c.lines) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err, "");
      f.ExpectModule(c.after);
    } else {
      EXPECT_NE(run.err.find("nothing changed: an update was refused"), std::string::npos)
          << run.err;
      f.ExpectUnchanged(run);
    }
  }
}

TEST(Microcode, TheSameUpdateAgainWritesNothing) {
  MicrocodeFixture f;
  f.recipe.modules = {MicrocodeModule({kA08, kB05})};
  f.Build();
  f.Put("pkg.bin", JoinUpdates({kB05}));
  const ToolRun run = f.Micro({"--microcode-add", "pkg.bin"});
  // Finding the same update again counts as success, unlike a lower revision, which gives exit
  // status 1 without --force.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "unchanged 0B62 flags 10 revision 05: the module holds the same update\n");
  f.ExpectUnchanged(run);
}

TEST(Microcode, ChangesAsJson) {
  MicrocodeFixture f;
  f.recipe.modules = {MicrocodeModule({kA08})};
  f.Build();
  f.Put("pkg.bin", JoinUpdates({kA10}));
  const ToolRun run = f.Micro({"--json", "--microcode-add", "pkg.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const auto doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["changed"], true);
  EXPECT_EQ(doc["dry_run"], false);
  // Has to hold before the first entry is used. Revisions and the CPUID are strings of hex digits
  // with their leading zeros, not numbers, and the text field repeats the line that the plain
  // output prints.
  ASSERT_EQ(doc["changes"].size(), 1u);
  const auto& change = doc["changes"][0];
  EXPECT_EQ(change["action"], "replaced");
  EXPECT_EQ(change["cpuid"], "0A51");
  EXPECT_EQ(change["old_revision"], "08");
  EXPECT_EQ(change["revision"], "10");
  EXPECT_EQ(change["text"], "replaced 0A51 flags 04 revision 08 -> 10");
  f.ExpectModule({kA10});
}

TEST(Microcode, ImageWithoutMicrocodeModuleGetsOne) {
  MicrocodeFixture f;
  f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(3000, 4))};
  f.Build();
  f.Put("pkg.bin", JoinUpdates({kB05}));
  const ToolRun run = f.Micro({"--microcode-add", "pkg.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "added 0B62 flags 10 revision 05\n");
  // The default name of ExpectModule is checked too: a module made from nothing is stored as
  // CPUCODE.BIN.
  f.ExpectModule({kB05});
  const auto chain = ChainOf(f.recipe, f.Image());
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].module_id, kMicrocodeId);  // appended at the end of the chain
}

TEST(Microcode, LargeImageWithItsBootBlockTable) {
  MicrocodeFixture f;
  f.recipe.size = kSize512K;
  f.recipe.first_module = 0x60000;  // the System BIOS module found by its "-lh"
  f.recipe.boot_microcode = {kC01};
  f.recipe.modules = {MicrocodeModule({kA08, kB05})};
  f.Build();
  f.Put("pkg.bin", JoinUpdates({kA10}));
  const ToolRun run = f.Micro({"--microcode-add", "pkg.bin"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "replaced 0A51 flags 04 revision 08 -> 10\n");
  // The boot block's entry comes first in /D, then the module's.
  const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
  ASSERT_EQ(chain.size(), 1u);
  // The module is compared directly here instead of through ExpectModule, which would expect /D to
  // show the module's updates alone. This image also has an update in its boot block, and /D lists
  // that one first.
  EXPECT_EQ(DecodeModuleAt(f.Image(), chain[0].offset), JoinUpdates({kA10, kB05}));
  f.ExpectDisplayed({kC01, kA10, kB05});
  const ToolRun list = f.Micro({"--microcode-list"});
  EXPECT_NE(list.out.find("boot block    1  0C73      01        03"), std::string::npos)
      << list.out;
}

TEST(Microcode, TextFormAddsTheSameUpdates) {
  MicrocodeFixture f;
  // The module first in the chain: the rebuilt one goes to its end.
  f.recipe.modules = {RomModule(kMicrocodeId, "P6CODE.BIN", kA08),
                      RomModule(0x4012, "OEM.BIN", PatternBytes(1500, 5))};
  f.Build();
  // The text begins with a comment line, which has to be skipped. The two updates are the binary
  // ones written as words, so the result must be the same as for a binary package.
  const std::string text = "; package of two updates\n" + UpdateTextForm(JoinUpdates({kA10, kB05}));
  f.Put("pkg.txt", Bytes(text.begin(), text.end()));
  const ToolRun run = f.Micro({"--microcode-add", "pkg.txt"});
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "replaced 0A51 flags 04 revision 08 -> 10\nadded 0B62 flags 10 revision 05\n");
  f.ExpectModule({kA10, kB05}, "P6CODE.BIN");  // the module keeps its stored name
  const auto chain = ChainOf(f.recipe, f.Image());
  // The old module was first and the rebuilt one is last, so OEM.BIN has moved to the front. The
  // count of 2 shows that the old module was taken out and not left beside the new one.
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].header.name, "OEM.BIN");
  EXPECT_EQ(chain[1].module_id, kMicrocodeId);
}

TEST(Microcode, BadPackagesAreRefusedWithNothingChanged) {
  Bytes short_last = JoinUpdates({kA10, kB05});
  // Eight bytes off the end leave 2040 for the second update, the size that the message gives.
  short_last.resize(short_last.size() - 8);
  const std::string bad_word = "0x00000001, 0x0000001G\n";
  struct Case {
    const char* name;
    Bytes package;
    std::string message;
  };
  // The second update is the faulty one in two of these cases, and the sound one before it must
  // not be added either. Binary and text packages go into a file of the same name, so the form has
  // to be told from the content.
  const Case cases[] = {
      {"bad_checksum_in_the_second", JoinUpdates({kA10, MakeUpdate({.cpuid = 0x0D84}, true)}),
       "tolvex: pkg.bin: update 2: its words sum to 00000001, not 0 (bad checksum)\n"},
      {"header_version_2", MakeUpdate({.cpuid = 0x0D84, .header_version = 2}),
       "tolvex: pkg.bin: update 1: its header version is 2, not 1\n"},
      {"short_last_update", short_last, "tolvex: pkg.bin: update 2: it is 2040 bytes, not 2048\n"},
      {"text_with_a_bad_word", Bytes(bad_word.begin(), bad_word.end()),
       "tolvex: pkg.bin: line 1: \"0x0000001G\" is not a word written as 0x followed by hex "
       "digits\n"},
      {"empty_file", Bytes{}, "tolvex: pkg.bin: the file is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MicrocodeFixture f;
    f.recipe.modules = {MicrocodeModule({kA08})};
    f.Build();
    f.Put("pkg.bin", c.package);
    // --force is given in each case to show that it lifts only the rule on revisions and not the
    // checks of the package itself.
    const ToolRun run = f.Micro({"--microcode-add", "pkg.bin", "--force"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
    f.ExpectUnchanged(run);
  }
}

TEST(Microcode, AddThatDoesNotFitLeavesTheImage) {
  MicrocodeFixture f;
  // Room for the old module and a little more, not for four more updates.
  f.recipe.modules = {MicrocodeModule({kA08}),
                      RomModule(0x4012, "FILL.BIN", PatternBytes(kArea - 2 * 2048 - 200, 2))};
  f.Build();
  std::vector<Bytes> many;
  // Four different CPUIDs, 0E00 to 0E03, so that none replaces another or the update already there
  // and the module has to grow by all four.
  for (std::uint8_t i = 0; i < 4; ++i)
    many.push_back(MakeUpdate({.cpuid = 0x0E00u + i, .flags = 1, .revision = 1, .seed = i}));
  f.Put("pkg.bin", JoinUpdates(many));
  const ToolRun run = f.Micro({"--microcode-add", "pkg.bin"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("bios.bin have not enough space for adding ROM. (Over "),
            std::string::npos)
      << run.out;
  // A refusal by revision still prints its change lines, but here the changes were accepted and
  // then could not be placed, so no line may say that they were made.
  EXPECT_EQ(run.out.find("added"), std::string::npos) << "nothing was added";
  EXPECT_NE(run.err.find("the new microcode module was not placed; nothing changed"),
            std::string::npos)
      << run.err;
  f.ExpectUnchanged(run);

  // With --json the space message goes to standard error, beside the document.
  const ToolRun json = f.Micro({"--json", "--microcode-add", "pkg.bin"});
  EXPECT_EQ(json.exit_status, 1);
  // The parser throws on text around the document, so this also shows that the space message is
  // not on standard output.
  const auto doc = nlohmann::json::parse(json.out);  // the document alone
  EXPECT_EQ(doc["changed"], false);
  EXPECT_EQ(doc["problem"], "the new microcode module was not placed; nothing changed");
  EXPECT_NE(json.err.find("bios.bin have not enough space for adding ROM."), std::string::npos)
      << json.err;
  f.ExpectUnchanged(json);
}

TEST(Microcode, ImagesWhoseMicrocodeCannotBeEdited) {
  Bytes damaged = MakeModuleBytes(MicrocodeModule({kA08}));
  // The first byte of the module gives the header's length less 2, so this is byte 100 of the
  // data. The header is left as it was: the module is still found in the chain and fails only when
  // its data is checked.
  damaged[damaged[0] + 2 + 100] ^= 0x01;  // a data byte: the CRC no longer holds
  Bytes partial = kA08;
  // 2048 + 100 = 2148 bytes: one whole update and a rest. The edit names the full size in its
  // error, and the list names the 100 bytes.
  partial.insert(partial.end(), 100, 0x5A);
  struct Case {
    const char* name;
    std::vector<TestModule> modules;
    bool marker;
    std::vector<std::string> options;
    std::string error;   // on standard error, after "tolvex: "
    std::string listed;  // the list's last line
  };
  const Case cases[] = {
      {"module_with_a_bad_crc",
       {RomModule(0x4012, "OEM.BIN", PatternBytes(700, 1)), TestModule{.raw = damaged}},
       true,
       {"--microcode-add", "pkg.bin"},
       "cannot be edited: CRC error",
       "The microcode module cannot be decoded: CRC error"},
      {"module_of_no_whole_number_of_updates",
       {RomModule(kMicrocodeId, "CPUCODE.BIN", partial)},
       true,
       {"--microcode-remove", "0A51"},
       "the microcode module is 2148 bytes, not a whole number of 2048-byte updates",
       "The microcode module ends in 100 bytes that are no whole update."},
      {"no_boot_block_marker",
       {MicrocodeModule({kA08})},
       false,
       {"--microcode-add", "pkg.bin"},
       "can't change bios.bin: no boot-block marker",
       "The modules are not read: no boot-block marker"},
      {"two_microcode_modules",
       {MicrocodeModule({kA08}), RomModule(0x4012, "OEM.BIN", PatternBytes(700, 1)),
        MicrocodeModule({kC01})},
       true,
       {"--microcode-add", "pkg.bin"},
       "the image holds 2 microcode modules; only one can be edited",
       "The image holds 2 microcode modules; the first is listed."},
      {"remove_without_a_module",
       {RomModule(0x4012, "OEM.BIN", PatternBytes(700, 1))},
       true,
       {"--microcode-remove", "0A51"},
       "the image has no microcode module",
       "The image has no microcode module."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MicrocodeFixture f;
    f.recipe.modules = c.modules;
    f.recipe.marker = c.marker;
    f.Build();
    f.Put("pkg.bin", kB05);
    const ToolRun run = f.Micro(c.options);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(run.err.rfind("tolvex: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    f.ExpectUnchanged(run);
    const ToolRun list = f.Micro({"--microcode-list"});
    // Listing stays possible on the images that an edit refuses: it exits 0 and says in its last
    // line what is wrong.
    EXPECT_EQ(list.exit_status, 0);
    // The final newline is dropped first, as the search for the last newline would otherwise find
    // that one and leave an empty line to compare. Only the start of the line is compared, because
    // some of the messages go on with details.
    const std::string out = list.out.substr(0, list.out.size() - 1);
    EXPECT_EQ(out.substr(out.rfind('\n') + 1).rfind(c.listed, 0), 0u) << list.out;
  }
}

TEST(Microcode, RemovesByCpuidAndFlags) {
  struct Case {
    const char* selector;
    int status;
    std::string lines;
    std::vector<Bytes> after;
  };
  // Flags select by common bits, not by equality: 02 shares a bit with 06 and removes that update,
  // while 08 shares none with 01 or 06 and finds nothing. Without flags, both updates of the CPUID
  // go. The third selector shows that a 0x prefix, small letters and missing leading zeros are
  // accepted. The updates that stay keep their order.
  const Case cases[] = {
      {"0C73",
       0,
       "removed 0C73 flags 01 revision 03\nremoved 0C73 flags 06 revision 07\n",
       {kA08, kB05}},
      {"0C73/02", 0, "removed 0C73 flags 06 revision 07\n", {kA08, kC01, kB05}},
      {"0xc73/1", 0, "removed 0C73 flags 01 revision 03\n", {kA08, kC06, kB05}},
      {"0C73/08", 1, "", {}},
      {"0F95", 1, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    MicrocodeFixture f;
    f.recipe.modules = {MicrocodeModule({kA08, kC01, kC06, kB05})};
    f.Build();
    const ToolRun run = f.Micro({"--microcode-remove", c.selector});
    EXPECT_EQ(run.exit_status, c.status) << run.out << run.err;
    EXPECT_EQ(run.out, c.lines);
    if (c.status == 0) {
      f.ExpectModule(c.after);
    } else {
      // A selector that matches nothing is an error with exit status 1, not a change of zero
      // updates.
      EXPECT_NE(run.err.find("no update of the module has CPUID"), std::string::npos) << run.err;
      f.ExpectUnchanged(run);
    }
  }
}

TEST(Microcode, RemovingTheLastUpdateRemovesTheModule) {
  MicrocodeFixture f;
  f.recipe.modules = {MicrocodeModule({kB05}), RomModule(0x4012, "OEM.BIN", PatternBytes(900, 3))};
  f.Build();
  const ToolRun run = f.Micro({"--microcode-remove", "0B62/10"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "removed 0B62 flags 10 revision 05\n");
  // With nothing expected, this checks that no module of the microcode ID is left and returns
  // before the check of /D, which is why ExpectDisplayed is called on its own at the end.
  f.ExpectModule({});
  const auto chain = ChainOf(f.recipe, f.Image());
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].header.name, "OEM.BIN");
  f.ExpectDisplayed({});
}

TEST(Microcode, DryRunReportsAndChangesNothing) {
  // The option is given in its long form before the edit and in its short form after it, so both
  // spellings and both places are covered.
  const std::vector<std::vector<std::string>> runs = {
      {"--dry-run", "--microcode-add", "pkg.bin"},
      {"--microcode-remove", "0A51", "-n"},
  };
  for (const auto& options : runs) {
    SCOPED_TRACE(options[1]);
    MicrocodeFixture f;
    f.recipe.modules = {MicrocodeModule({kA08})};
    f.Build();
    f.Put("pkg.bin", JoinUpdates({kA10}));
    const ToolRun run = f.Micro(options);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("Dry run: bios.bin was not changed ("), std::string::npos) << run.out;
    // The report has to start right after the first newline, so exactly one change line stands
    // before it.
    EXPECT_EQ(run.out.find("Dry run"), run.out.find('\n') + 1) << "one change line first";
    // The count must come from the image as it would be written; a dry run that stopped before
    // building it would report 0. The space in front keeps a count such as 120 from matching.
    EXPECT_EQ(run.out.find(" 0 bytes would change"), std::string::npos) << run.out;
    f.ExpectUnchanged(run);
  }
}

TEST(Microcode, ListsTheBootBlockTableAndTheModule) {
  MicrocodeFixture f;
  f.recipe.boot_microcode = {kC01};
  // The update in the middle has a bad checksum. The list marks it BAD and goes on to the third,
  // whereas a package with such an update is refused whole.
  f.recipe.modules = {MicrocodeModule({kA08, MakeUpdate({.cpuid = 0x0D84}, true), kB05})};
  f.Build();
  const ToolRun run = f.Micro({"--microcode-list"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Microcode updates of bios.bin\n"
            "where       no.  CPUID     flags     revision  date        checksum\n"
            "boot block    1  0C73      01        03        2025-03-14  valid\n"
            "module        1  0A51      04        08        2025-03-14  valid\n"
            "module        2  0D84      01        01        2025-03-14  BAD\n"
            "module        3  0B62      10        05        2025-03-14  valid\n");
  EXPECT_EQ(f.Image(), f.before);

  const ToolRun json = f.Micro({"--json", "--microcode-list"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["image"], "bios.bin");
  EXPECT_EQ(doc["boot_block_table"]["found"], true);
  // The offset is compared with the place where the builder put the table, so the tool has to find
  // it in the image itself.
  EXPECT_EQ(doc["boot_block_table"]["offset"], PlacesOf(f.recipe).microcode_table);
  EXPECT_EQ(doc["module"]["present"], true);
  EXPECT_EQ(doc["module"]["size"], 3 * 2048);
  // One update from the boot block and three from the module, in that order. Entry 2 is therefore
  // the module's second, the one with the bad sum, and entry 3 its last. The index field starts at
  // 1.
  ASSERT_EQ(doc["updates"].size(), 4u);
  const auto& first = doc["updates"][0];
  EXPECT_EQ(first["source"], "boot block");
  EXPECT_EQ(first["index"], 1);
  EXPECT_EQ(first["cpuid"], "0C73");
  EXPECT_EQ(first["flags"], "01");
  EXPECT_EQ(first["revision"], "03");
  EXPECT_EQ(first["date"], "2025-03-14");
  EXPECT_EQ(first["checksum_valid"], true);
  EXPECT_EQ(doc["updates"][2]["source"], "module");
  EXPECT_EQ(doc["updates"][2]["checksum_valid"], false);
  EXPECT_EQ(doc["updates"][3]["file_name"], "cpu0B62_plat10_ver05.bin");
}

TEST(Microcode, ListsAnImageWithoutTableOrModule) {
  MicrocodeFixture f;
  f.recipe.modules = {RomModule(0x4012, "OEM.BIN", PatternBytes(700, 1))};
  f.Build();
  const ToolRun run = f.Micro({"--microcode-list"});
  // Having neither a table nor a module is a normal answer for the list: it exits 0 and gives one
  // line for each of the two.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Microcode updates of bios.bin\n"
            "where       no.  CPUID     flags     revision  date        checksum\n"
            "The boot block has no microcode table.\n"
            "The image has no microcode module.\n");
}

TEST(Microcode, ExtractsEveryUpdateIntoTheDirectory) {
  MicrocodeFixture f;
  // The same update lies in the boot block and in the module. The four entries give three file
  // names, and the update is written and reported once, at its first place.
  f.recipe.boot_microcode = {kC01, kA08};
  f.recipe.modules = {MicrocodeModule({kA08, kB05})};
  f.Build();
  const ToolRun dry = f.Micro({"--microcode-extract", "out/ucode", "--dry-run"});
  EXPECT_EQ(dry.exit_status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "would write out/ucode/cpu0C73_plat01_ver03.bin\n"
            "would write out/ucode/cpu0A51_plat04_ver08.bin\n"
            "would write out/ucode/cpu0B62_plat10_ver05.bin\n");
  // A dry run may not even create the directories on the way to the output.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "out"));

  // A link of an update's name is replaced, never written through.
  std::filesystem::create_directories(f.dir / "out/ucode");
  // The link points to a file that doesn't exist. Writing through it would create victim, and
  // reading the update back through the link would still succeed, so only the check that victim is
  // absent tells the two apart.
  std::filesystem::create_symlink(f.dir / "victim", f.dir / "out/ucode/cpu0B62_plat10_ver05.bin");
  const ToolRun run = f.Micro({"--microcode-extract", "out/ucode"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "wrote out/ucode/cpu0C73_plat01_ver03.bin\n"
            "wrote out/ucode/cpu0A51_plat04_ver08.bin\n"
            "wrote out/ucode/cpu0B62_plat10_ver05.bin\n");
  // The expected names are in alphabetical order, unlike the output lines above, which follow the
  // boot block and then the module.
  EXPECT_EQ(ListDirectory(f.dir / "out/ucode"),
            (std::vector<std::string>{"cpu0A51_plat04_ver08.bin", "cpu0B62_plat10_ver05.bin",
                                      "cpu0C73_plat01_ver03.bin"}));
  EXPECT_EQ(ReadFileBytes(f.dir / "out/ucode/cpu0A51_plat04_ver08.bin"), kA08);
  EXPECT_EQ(ReadFileBytes(f.dir / "out/ucode/cpu0B62_plat10_ver05.bin"), kB05);
  EXPECT_EQ(ReadFileBytes(f.dir / "out/ucode/cpu0C73_plat01_ver03.bin"), kC01);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "victim"));
  EXPECT_EQ(f.Image(), f.before);
}

// The README's typical use, on the bundled sample (an image whose checksum
// block balances both sums) and its bundled package.
TEST(Microcode, TypicalUseOnTheBundledSample) {
  ScratchDir dir;
  const auto samples = std::filesystem::path(TOLVEX_SOURCE_DIR) / "samples";
  // The run works on a copy under another name, so the sample in the source tree stays unchanged
  // for other runs.
  std::filesystem::copy_file(samples / "sample.bin", dir / "my.bin");
  ToolOptions options;
  options.cwd = dir.path;
  // The rows that have to be the same before and after the add: both boot block entries and the
  // module's first update. Only the rows appended to this text differ between the two lists.
  const std::string heading =
      "Microcode updates of my.bin\n"
      "where       no.  CPUID     flags     revision  date        checksum\n"
      "boot block    1  0633      02        108       2003-06-15  valid\n"
      "boot block    2  0634      01        10A       2003-06-15  valid\n"
      "module        1  0652      01        111       2003-06-15  valid\n";
  const ToolRun before = RunTolvex({"--microcode-list", "my.bin"}, options);
  EXPECT_EQ(before.out,
            heading + "module        2  0665      04        124       2003-06-15  valid\n");
  const ToolRun add =
      RunTolvex({"--microcode-add", (samples / "updates.bin").string(), "my.bin"}, options);
  EXPECT_EQ(add.exit_status, 0) << add.err;
  // The package does both things at once: 0665 goes from 124 to 125 in its place, and 0A51 is new
  // and goes to the end. Revisions here have three digits, so they may not be cut to two.
  EXPECT_EQ(add.out,
            "replaced 0665 flags 04 revision 124 -> 125\nadded 0A51 flags 10 revision 05\n");
  const ToolRun after = RunTolvex({"--microcode-list", "my.bin"}, options);
  EXPECT_EQ(after.out, heading +
                           "module        2  0665      04        125       2025-03-14  valid\n"
                           "module        3  0A51      10        05        2025-03-14  valid\n");
  const Bytes image = ReadFileBytes(dir / "my.bin");
  // The 16-bit word sum and the byte sum of the whole image must both still be 0 after the edit,
  // so the checksum block has to be balanced anew for the two sums together.
  EXPECT_EQ(WordSum(image, 0), 0);
  EXPECT_EQ(ByteSum(image, 0, static_cast<std::uint32_t>(image.size())), 0);
  // No backup or temporary file may stay beside the image after a successful run.
  EXPECT_EQ(ListDirectory(dir.path), std::vector<std::string>{"my.bin"});
}

TEST(Microcode, CommandLinesThatAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string first_error_line;
  };
  // Where --microcode-remove meets another mode, the message names the microcode option, whether
  // it is given first or second.
  const Case cases[] = {
      {{"--force", "bios.bin"},
       "tolvex: --force: only with --microcode-add or an option word that adds"},
      {{"--force", "--verify", "bios.bin"}, "tolvex: --force: can't go with --verify"},
      {{"--force", "--microcode-list", "bios.bin"},
       "tolvex: --force: can't go with --microcode-list"},
      {{"--microcode-remove", "0G86", "bios.bin"},
       "tolvex: --microcode-remove 0G86: takes CPUID or CPUID/FLAGS in hexadecimal"},
      {{"--microcode-list", "--microcode-extract", "d", "bios.bin"},
       "tolvex: --microcode-extract: can't go with --microcode-list"},
      // The other modes are not silently dropped beside a microcode edit.
      {{"--microcode-remove", "0665", "--diff", "bios.bin"},
       "tolvex: --microcode-remove: can't go with --diff"},
      {{"--rewrite-checksums", "--microcode-remove", "0665", "bios.bin"},
       "tolvex: --microcode-remove: can't go with --rewrite-checksums"},
      {{"--microcode-list", "--list-roms", "bios.bin"},
       "tolvex: --microcode-list: can't go with --list-roms"},
      {{"--microcode-list"},
       "tolvex: --microcode-list: needs the image name, and nothing else, "
       "after the options"},
      {{"--microcode-list", "bios.bin", "/D"},
       "tolvex: --microcode-list: needs the image name, and nothing else, after the options"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    MicrocodeFixture f;
    // An image of the right name is built for each case, so an error can't come from a missing
    // file, and its bytes can be compared afterwards.
    f.Build();
    ToolOptions options;
    options.cwd = f.dir.path;
    const ToolRun run = RunTolvex(c.args, options);
    // A command line that is refused gives 2, apart from the 1 of a run that was understood but
    // failed. Only the first line of standard error is compared, so more text may follow it.
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.first_error_line);
    EXPECT_EQ(f.Image(), f.before);
  }
}

}  // namespace
}  // namespace tolvex::test
