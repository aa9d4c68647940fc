// What an add puts into the image, and what it refuses, through the real tool:
// modules always packed as -lh5- (read back by independent LHA readers),
// ready-made modules decoded before anything is removed for them, and files
// that give nothing to add named with the reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "lzh/module_header.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both readers are run by absolute path, so the packed modules are judged by decoders other than
// tolvex's own.
constexpr const char* kLhasa = "/usr/bin/lhasa";
constexpr const char* kBsdtar = "/usr/bin/bsdtar";

// A xorshift generator: the same seed gives the same bytes on every run. The + 1 keeps seed 0 from
// starting at state 0, which xorshift never leaves. Each byte is taken from bits 11 to 18 of the
// state.
Bytes NoiseBytes(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 11);
  }
  return out;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The module of the image at offset as a one-module archive file.
Bytes ModuleArchive(const Bytes& image, const ChainModule& module) {
  // The header size leaves out the size and sum bytes before it, and one end byte follows the
  // data, hence the 3. A header size of 37 with 100 packed bytes makes 2 + 37 + 100 + 1 = 140
  // bytes.
  const std::size_t extent = module.header.header_size + 3u + module.header.packed_size;
  return Bytes(image.begin() + module.offset, image.begin() + module.offset + extent);
}

TEST(AlwaysPacked, DataThatDoesNotCompressIsAPackedModuleOthersRead) {
  struct Case {
    const char* name;
    Bytes data;
  };
  // Noise has no repeats to exploit and twenty bytes hardly repay the code tables, so packing may
  // not make these smaller. That is why the checks below ask for the method and a packed size
  // above 0, not for a gain.
  const Case cases[] = {
      {"random_3000", NoiseBytes(3000, 1)},
      {"text_20_bytes", TextBytes("twenty bytes of text")},
      {"random_8k", NoiseBytes(8192, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.Build();
    f.Put("payload.bin", c.data);
    const ToolRun run = f.Run({"/oem0", "payload.bin"});
    ASSERT_EQ(run.exit_status, 0) << run.out;
    const Bytes after = f.Image();
    const auto chain = CheckChangedImage(f.recipe, f.before, after);
    ASSERT_EQ(chain.size(), 1u);
    const ModuleHeader& h = chain[0].header;
    EXPECT_EQ(std::string(h.method.begin(), h.method.end()), "-lh5-");
    EXPECT_GT(h.packed_size, 0u);
    EXPECT_EQ(h.unpacked_size, c.data.size());

    ScratchDir readers;
    WriteFileBytes(readers / "m.lzh", ModuleArchive(after, chain[0]));
    ToolOptions in;
    in.cwd = readers.path;
    // The output is searched for "CRC" besides the exit status, so a complaint about the sum fails
    // the test either way.
    const ToolRun test = RunTool(kLhasa, {"t", "m.lzh"}, in);
    EXPECT_EQ(test.exit_status, 0) << test.out << test.err;
    EXPECT_EQ(test.out.find("CRC"), std::string::npos) << test.out;
    // The q silences the reader's own messages, leaving just the module's data on standard output
    // to compare byte for byte.
    const ToolRun lhasa = RunTool(kLhasa, {"pq", "m.lzh"}, in);
    EXPECT_EQ(lhasa.exit_status, 0) << lhasa.err;
    EXPECT_EQ(TextBytes(lhasa.out), c.data);
    const ToolRun tar = RunTool(kBsdtar, {"-xOf", "m.lzh"}, in);
    EXPECT_EQ(tar.exit_status, 0) << tar.err;
    // A warning may leave the exit status at 0, so standard error must be empty as well.
    EXPECT_EQ(tar.err, "");
    EXPECT_EQ(TextBytes(tar.out), c.data);
  }
}

TEST(AlwaysPacked, ReadyMadeStoredModuleGoesInAsItIsWithANotice) {
  ToolFixture f;
  f.Build();
  const Bytes module = MakeModuleBytes(RomModule(0x4012, "STORED.BIN", PatternBytes(150, 3)));
  // Bytes 2 to 6 of the header hold the method. If the builder packed this module, the notice and
  // the unchanged copy would not be tested, so the test stops here.
  ASSERT_EQ(Bytes(module.begin() + 2, module.begin() + 7), TextBytes("-lh0-"));
  f.Put("stored.lzh", module);
  const ToolRun run = f.Run({"/oem0", "stored.lzh"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("Notice: stored.lzh is a stored (-lh0-) module, inserted as it is;\n"
                         "        some boards cannot boot stored modules.\n"),
            std::string::npos)
      << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 1u);
  // Equality covers the header, the data and the end byte, so neither repacking nor a rewritten
  // header would pass.
  EXPECT_EQ(ModuleArchive(after, chain[0]), module);
}

// A header sum made anew after a field was changed.
void Resum(Bytes& m) {
  // The sum covers the m[0] bytes that follow the size and sum bytes. Without a new sum the header
  // itself would be wrong, and the module could be refused before its data is looked at.
  m[kHeaderSumOffset] = HeaderSum(std::span<const std::uint8_t>(m).subspan(2, m[0]));
}

TEST(ReadyMadeModule, DamagedDataIsRefusedBeforeAnythingIsRemoved) {
  struct Case {
    const char* name;
    bool packed;
    std::function<void(Bytes&)> damage;
    const char* reason;
  };
  // The flipped bit in the second case may show up as a decoding failure or as a wrong CRC, so its
  // reason asks for no more than the file name. The other two must name their exact cause.
  const Case cases[] = {
      {"stored_data_crc_wrong", false,
       [](Bytes& m) {
         // The data's CRC follows the name directly, so this offset is its first byte. The stored
         // data stays whole and just the recorded CRC is wrong.
         m[kNameOffset + m[kNameLengthOffset]] ^= 0x01;
         Resum(m);
       },
       "its data does not match its CRC"},
      {"packed_data_changed", true, [](Bytes& m) { m[m[0] + 2 + 20] ^= 0x10; }, "new.lzh"},
      {"packed_stream_garbage", true,
       [](Bytes& m) {
         // Starts at the first data byte and stops one short of the end, so the header and the
         // closing end byte stay as they were.
         for (std::size_t i = m[0] + 2u; i + 1 < m.size(); ++i) m[i] = 0xFF;
       },
       "its data cannot be decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    // The old logo has the same ID as the new one, so a removal made before the check would show
    // as a changed image.
    f.recipe.modules = {RomModule(0x4000, "OLD.BMP", PatternBytes(2000, 1))};
    f.Build();
    TestModule fresh = RomModule(0x4000, "NEW.BMP", TextBytes(std::string(3000, 'x') + "tail"));
    fresh.compress = c.packed;
    Bytes module = MakeModuleBytes(fresh);
    c.damage(module);
    f.Put("new.lzh", module);
    const ToolRun run = f.Run({"/logo", "new.lzh", "/err"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find("new.lzh is not a usable module: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("!!! Combine Logo have some error."), std::string::npos) << run.out;
    // Comparing the whole image proves that OLD.BMP is still in place and that nothing else was
    // written.
    EXPECT_EQ(f.Image(), f.before);
  }
}

// The word at offset 8 of an MZ header gives the header's length in 16-byte paragraphs. Program(4,
// 0) is thus 64 bytes, all header, with nothing left to add. At least one paragraph is needed for
// the fields written here to fit.
Bytes Program(std::uint16_t paragraphs, std::size_t code_bytes) {
  Bytes exe = PatternBytes(paragraphs * 16u + code_bytes, 9);
  exe[0] = 'M';
  exe[1] = 'Z';
  StoreLe16(exe, 8, paragraphs);
  return exe;
}

TEST(NothingToAdd, FilesWithoutBytesAreNamedWithTheReason) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Bytes>> files;
    const char* message;
    const char* report;
  };
  // /cpucode, /hpc and /acpitbl take no file argument and look for fixed names, so those files
  // must be put under exactly these names. When ACPITBL.EXE is no MZ program the tool turns to
  // ACPITBL.BIN, which is why the last two messages name that file.
  const Case cases[] = {
      {"empty_rom_file",
       {"/oem2", "empty.bin"},
       {{"empty.bin", {}}},
       "empty.bin is empty: nothing to add\n",
       "!!! Combine OEM2 have some error."},
      {"device_without_bytes",
       {"/oem2", "/dev/null"},
       {},
       "/dev/null is empty: nothing to add\n",
       "!!! Combine OEM2 have some error."},
      {"program_that_is_all_header",
       {"/oem2", "tool.exe"},
       {{"tool.exe", Program(4, 0)}},
       "tool.exe holds nothing after its program header: nothing to add\n",
       "!!! Combine OEM2 have some error."},
      {"cpucode_program_not_mz",
       {"/cpucode"},
       {{"CPUCODE.EXE", PatternBytes(100, 1)}},
       "CPUCODE.EXE is not a DOS program (no MZ header): nothing to add\n",
       "!!! Combine CPUCODE have some error."},
      {"cpucode_program_empty",
       {"/cpucode"},
       {{"CPUCODE.EXE", {}}},
       "CPUCODE.EXE is empty: nothing to add\n",
       "!!! Combine CPUCODE have some error."},
      {"hpc_program_all_header",
       {"/hpc"},
       {{"HPM.EXE", Program(2, 0)}},
       "HPM.EXE holds nothing after its program header: nothing to add\n",
       "!!! Combine HPC have some error."},
      {"acpitbl_not_mz_and_no_table",
       {"/acpitbl"},
       {{"ACPITBL.EXE", PatternBytes(100, 1)}, {"DSDT.AML", PatternBytes(100, 2)}},
       "ACPITBL.BIN does not exist: nothing to add\n",
       "!!! Combine ACPI have some error."},
      {"acpitbl_not_mz_and_empty_table",
       {"/acpitbl"},
       {{"ACPITBL.EXE", PatternBytes(100, 1)}, {"ACPITBL.BIN", {}}},
       "ACPITBL.BIN is empty: nothing to add\n",
       "!!! Combine ACPI have some error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    // This module holds the ID that /oem0 would give, and /oem1 gives 4013h, so the old and the
    // new module can be told apart in the chain.
    f.recipe.modules = {RomModule(0x4012, "HOOK.BIN", PatternBytes(700, 3))};
    f.Build();
    for (const auto& [name, bytes] : c.files) f.Put(name, bytes);
    // The loop goes on: the /oem1 module after the refused option goes in.
    f.Put("x.bin", PatternBytes(10, 1));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"/oem1", "x.bin", "/err"});
    const ToolRun run = f.Run(args);
    // The status stays 1 although the later /oem1 succeeds: one refused option marks the whole
    // run.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    // Two modules means the old one and x.bin; the refused option left nothing behind, not even an
    // empty module.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].header.name, "HOOK.BIN");
    EXPECT_EQ(chain[1].module_id, 0x4013);
  }
}

// The counterpart of the refused /acpitbl cases above: with a usable ACPITBL.BIN the same kind of
// ACPITBL.EXE is no error, and the run ends with 0.
TEST(DefaultAcpiTable, ProgramThatIsNoExecutableKeepsTheTableAndAddsTheDsdt) {
  ToolFixture f;
  f.Build();
  const Bytes table = PatternBytes(900, 5);
  const Bytes dsdt = PatternBytes(6000, 6);
  f.Put("ACPITBL.EXE", PatternBytes(300, 7));
  f.Put("ACPITBL.BIN", table);
  f.Put("DSDT.AML", dsdt);
  const ToolRun run = f.Run({"/acpitbl"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("Combine ACPITBL.BIN file to bios.bin...\n"), std::string::npos)
      << run.out;
  // Table and DSDT share one module, the table first: 900 + 6000 = 6900 bytes once decoded.
  // Swapped parts or a second module would fail the checks below.
  Bytes combined = table;
  combined.insert(combined.end(), dsdt.begin(), dsdt.end());
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].module_id, 0x4003);
  EXPECT_EQ(DecodeModuleAt(after, chain[0].offset), combined);
}

}  // namespace
}  // namespace tolvex::test
