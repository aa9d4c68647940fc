// Default-file mode: the fixed files and programs each kind falls back on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "tests/modules/tool_fixture.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the least of an MZ program that the tool has to understand: a 32-byte header and pattern
// bytes behind it. The body is no real code, so a module holding it can only have been copied out
// of the file.
Bytes Program(std::size_t code_bytes, std::uint8_t seed) {
  Bytes exe(32, 0);
  exe[0] = 'M';
  exe[1] = 'Z';
  // The header size is counted in 16-byte paragraphs, so 2 puts the start of the body at byte 32.
  StoreLe16(exe, 8, 2);  // 32-byte header
  const Bytes code = PatternBytes(code_bytes, seed);
  exe.insert(exe.end(), code.begin(), code.end());
  return exe;
}

// Gives the expected module data of a Program file; the input must hold at least 32 bytes.
Bytes After32(const Bytes& b) { return Bytes(b.begin() + 32, b.end()); }

// The option stands without a file name, so the tool has to build the table itself from the two
// files in the directory.
TEST(DefaultFile, AcpiTableFromProgramAndDsdt) {
  ToolFixture f;
  f.Build();
  const Bytes exe = Program(1000, 3);
  const Bytes dsdt = PatternBytes(6000, 4);
  f.Put("ACPITBL.EXE", exe);
  f.Put("DSDT.AML", dsdt);
  const ToolRun run = f.Run({"/acpitbl"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("Combine ACPITBL.BIN file to bios.bin...\n"), std::string::npos)
      << run.out;
  // The order matters: the 1000 bytes of the program's body come first and the 6000 of the DSDT
  // follow, 7000 in all. The same bytes are expected in the work file and, decoded, in the image.
  Bytes table = After32(exe);
  table.insert(table.end(), dsdt.begin(), dsdt.end());
  EXPECT_EQ(ReadFileBytes(f.dir / "ACPITBL.BIN"), table);
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].module_id, 0x4003);
  EXPECT_EQ(chain[0].header.name, "ACPITBL.BIN");
  EXPECT_EQ(DecodeModuleAt(after, chain[0].offset), table);
}

// The module must equal the bytes behind the program's header, and the program file itself must be
// left as it was.
TEST(DefaultFile, ProgramsAreExtractedNeverRun) {
  struct Case {
    const char* option;
    const char* program;
    const char* work;
    std::uint16_t module_id;
  };
  // The message and the work file carry the .BIN name, although the file supplied is the .EXE.
  const Case cases[] = {{"/cpucode", "CPUCODE.EXE", "CPUCODE.BIN", 0x4001},
                        {"/hpc", "HPM.EXE", "HPM.BIN", 0x4006},
                        {"/epa", "ORVANEPA.EXE", "ORVANEPA.BIN", 0x4002}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    ToolFixture f;
    f.Build();
    const Bytes exe = Program(2000, 5);
    f.Put(c.program, exe);
    const ToolRun run = f.Run({c.option});
    EXPECT_EQ(run.exit_status, 0) << run.out;
    EXPECT_NE(run.out.find(std::string("Combine ") + c.work + " file to bios.bin...\n"),
              std::string::npos)
        << run.out;
    const Bytes after = f.Image();
    const auto chain = CheckChangedImage(f.recipe, f.before, after);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].module_id, c.module_id);
    EXPECT_EQ(DecodeModuleAt(after, chain[0].offset), After32(exe));
    EXPECT_EQ(ReadFileBytes(f.dir / c.program), exe);
  }
}

// Each run names a failing default first and a good /oem0 file second, so it shows both that the
// failure is reported and that the run goes on to the next option.
TEST(DefaultFile, MissingOrUnusableFilesAreNoModule) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Bytes>> files;
    const char* output;
    const char* report;
  };
  // A well-formed ACPI module left in bios.rom. The /acpi option must not fall back on it when its
  // table file is missing, or a module 4003h would turn up in the chain.
  const Bytes stale = MakeModuleBytes(RomModule(0x4003, "OLD.BIN", PatternBytes(100, 1)));
  const Case cases[] = {
      {"cpucode_program_missing",
       {"/cpucode", "/oem0", "x.bin", "/err"},
       {{"x.bin", PatternBytes(10, 1)}},
       "CPUCODE.EXE file open error !!!\n\n",
       "!!! Combine CPUCODE have some error."},
      {"cpucode_program_not_an_executable",
       {"/cpucode", "/oem0", "x.bin", "/err"},
       {{"CPUCODE.EXE", PatternBytes(100, 1)}, {"x.bin", PatternBytes(10, 1)}},
       "",
       "!!! Combine CPUCODE have some error."},
      {"acpi_table_missing_with_a_stale_archive",
       {"/acpi", "/oem0", "x.bin", "/err"},
       {{"bios.rom", stale}, {"x.bin", PatternBytes(10, 1)}},
       "Not found ACPITBL.BIN file !!!\n",
       "!!! Combine ACPI have some error."},
      {"empty_smi_file",
       {"/hpm", "/oem0", "x.bin", "/err"},
       {{"SMI.BIN", {}}, {"x.bin", PatternBytes(10, 1)}},
       "Not found SMI.BIN file !!!\n",
       "!!! Combine HPM have some error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolFixture f;
    f.Build();
    for (const auto& [name, bytes] : c.files) f.Put(name, bytes);
    const ToolRun run = f.Run(c.args);
    // One failed option is enough for status 1 under /err, even though the /oem0 add after it
    // succeeds.
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.out.find(c.output), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
    // Only the /oem0 module that follows was added.
    const auto chain = CheckChangedImage(f.recipe, f.before, f.Image());
    // Asserted rather than expected, because the next line reads the first element.
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].module_id, 0x4012);
  }
}

TEST(DefaultFile, DefaultModuleFilesAreRelativeNames) {
  // The PCI default module: inserted as it is into the first PCI slot.
  ToolFixture f;
  f.Build();
  const Bytes rom = MakeOptionRom(4, 0x1D0F, 0x0C0C);
  // This default file is already a packed module with its own header and ID, unlike the raw data
  // that the other defaults supply.
  const Bytes module = MakeModuleBytes(RomModule(0x4086, "NCR307.ROM", rom));
  // Where a backslash is no path separator, this whole string is a single file name inside the
  // test directory, drive letter included.
  f.Put("i:\\eprom\\ncr307.rom", module);
  const ToolRun run = f.Run({"/ncr"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("Combine i:\\eprom\\ncr307.rom file to bios.bin...\n"), std::string::npos)
      << run.out;
  const Bytes after = f.Image();
  const auto chain = CheckChangedImage(f.recipe, f.before, after);
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].module_id, 0x4086);
  // Decoding once gives the bare ROM, so the file was not wrapped in a second header; had it been,
  // the decoded data would be the module file itself.
  EXPECT_EQ(DecodeModuleAt(after, chain[0].offset), rom);
}

// No default file is put in place, so the message has to carry the full built-in name, and the
// image must stay byte for byte the same.
TEST(DefaultFile, MissingPciDefaultIsNamedPlainly) {
  ToolFixture f;
  f.Build();
  const ToolRun run = f.Run({"/aha"});
  EXPECT_NE(run.out.find("Not found i:\\eprom\\aha7850.rom file !!!\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(f.Image(), f.before);
}

}  // namespace
}  // namespace tolvex::test
