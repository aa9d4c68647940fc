// The read-only modes over many images in one run, end to end on the real
// binary: several names, lists from --files-from and --files0-from (from a
// file or standard input), JSON Lines with each image's file and exit
// status, files that are no images reported while the run goes on, the
// worst status for the run, and the progress line only on a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/census.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using json = nlohmann::ordered_json;
using Words = std::vector<std::string>;

// Three images of the family (one with a fault for --verify), a file that is
// no image, a FIFO and a name that is missing.
struct Archive {
  ScratchDir dir;
  Archive() {
    TestImageSpec plain;
    plain.modules = {MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3))};
    WriteFileBytes(dir / "a.bin", BuildTestImage(plain));
    TestImageSpec rom;
    rom.size = kSize256K;
    rom.modules = {MakeTestModule(0x4080, "VIDEO.ROM", MakeOptionRom(8, 0x1D0F, 0x0101), true)};
    WriteFileBytes(dir / "b.bin", BuildTestImage(rom));
    TestImageSpec bad = plain;
    std::vector<std::uint8_t> module = MakeModuleBytes(bad.modules[0]);
    module[module.size() - 10] ^= 0x55;  // its data no longer matches its CRC
    bad.modules[0].raw = module;
    WriteFileBytes(dir / "c d.bin", BuildTestImage(bad));
    WriteFileBytes(dir / "notes.txt", std::vector<std::uint8_t>(200, 'x'));
    EXPECT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  }
  ToolRun Run(const Words& args, const std::string& input = {}) const {
    ToolOptions options = PlainRunIn(dir);
    options.stdin_text = input;
    return RunTolvex(args, options);
  }
};

const Words kNames = {"a.bin", "missing.bin", "b.bin", "notes.txt", "fifo", "c d.bin"};

std::vector<json> Lines(const std::string& out) {
  std::vector<json> docs;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    json doc = json::parse(line);  // each line a document of its own
    EXPECT_EQ(doc.begin().key(), "schema_version") << line;
    docs.push_back(std::move(doc));
  }
  return docs;
}

// Every mode gives one document per image, in order, and goes on past those
// it cannot read; the run's status is the worst.
TEST(Batch, EveryModeGivesOneDocumentPerImage) {
  Archive archive;
  struct Case {
    const char* mode;
    std::vector<int> statuses;  // of kNames, in order
  };
  const Case cases[] = {
      {"--identify", {0, 1, 0, 1, 1, 0}},  {"--verify", {0, 1, 0, 1, 1, 1}},
      {"--list-roms", {0, 1, 0, 1, 1, 0}}, {"--microcode-list", {0, 1, 0, 0, 1, 0}},
      {"--json", {0, 1, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Words args = {c.mode};
    if (std::string(c.mode) != "--json") args.push_back("--json");
    args.insert(args.end(), kNames.begin(), kNames.end());
    const ToolRun run = archive.Run(args);
    EXPECT_EQ(run.exit_status, 1) << run.err;
    const std::vector<json> docs = Lines(run.out);
    ASSERT_EQ(docs.size(), kNames.size()) << run.out;
    for (std::size_t i = 0; i < docs.size(); ++i) {
      EXPECT_EQ(docs[i]["file"], kNames[i]);
      EXPECT_EQ(docs[i]["exit_status"], c.statuses[i]) << docs[i].dump();
    }
    EXPECT_EQ(docs[1]["error"], "No such file or directory");
    EXPECT_EQ(docs[4]["error"], "not a regular file");
  }
  const std::vector<json> roms =
      Lines(archive.Run({"--list-roms", "--json", "a.bin", "b.bin"}).out);
  ASSERT_EQ(roms.size(), 2u);
  EXPECT_TRUE(roms[0]["roms"].empty());
  EXPECT_EQ(roms[1]["roms"][0]["rom"]["pci"]["vendor"], "1D0F");
}

// Without --json each image gives its text, and those that cannot be read
// are named on standard error.
TEST(Batch, TextOfEveryImageInOrder) {
  Archive archive;
  const ToolRun identify = archive.Run({"--identify", "a.bin", "missing.bin", "b.bin"});
  EXPECT_EQ(identify.exit_status, 1);
  EXPECT_EQ(identify.out, "-\t-\t32768\ta.bin\n-\t-\t32768\tb.bin\n");
  EXPECT_EQ(identify.err, "tolvex: missing.bin: No such file or directory\n");
  const ToolRun verify = archive.Run({"--verify", "a.bin", "c d.bin", "b.bin"});
  EXPECT_EQ(verify.exit_status, 1);
  const std::size_t a = verify.out.find("a.bin: 0 faults");
  const std::size_t c = verify.out.find("c d.bin: 1 fault, ");
  const std::size_t b = verify.out.find("b.bin: 0 faults");
  EXPECT_TRUE(a < c && c < b && b != std::string::npos) << verify.out;
  const ToolRun sound = archive.Run({"--verify", "a.bin", "b.bin"});
  EXPECT_EQ(sound.exit_status, 0) << sound.out;
}

// Lists from a file or standard input, one a line or NUL-ended, after the
// names given on the command line.
TEST(Batch, ListsOfImageNames) {
  Archive archive;
  std::filesystem::create_directory(archive.dir / "odd");
  std::filesystem::copy_file(archive.dir / "a.bin", archive.dir / "odd" / "line\nend.bin");
  WriteFileBytes(archive.dir / "lines.txt",
                 std::vector<std::uint8_t>({'b', '.', 'b', 'i', 'n', '\r', '\n', '\n', 'c', ' ',
                                            'd', '.', 'b', 'i', 'n', '\n'}));
  const std::string nul_list = std::string("odd/line\nend.bin") + '\0' + "a.bin" + '\0';
  struct Case {
    const char* name;
    Words args;
    std::string input;
    Words files;
  };
  const Case cases[] = {
      {"lines_file", {"--identify", "--json", "--files-from=lines.txt"}, "", {"b.bin", "c d.bin"}},
      {"lines_input",
       {"--identify", "--json", "--files-from", "-"},
       "a.bin\nb.bin",
       {"a.bin", "b.bin"}},
      {"nul_input",
       {"--identify", "--json", "--files0-from=-"},
       nul_list,
       {"odd/line\nend.bin", "a.bin"}},
      {"named_then_list",
       {"--identify", "--json", "--files-from=lines.txt", "a.bin"},
       "",
       {"a.bin", "b.bin", "c d.bin"}},
      // A list of one is still a list: its document is a line with its file.
      {"list_of_one", {"--verify", "--json", "--files-from=-"}, "a.bin\n", {"a.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = archive.Run(c.args, c.input);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    Words files;
    for (const json& doc : Lines(run.out)) files.push_back(doc["file"]);
    EXPECT_EQ(files, c.files) << run.out;
  }
  const ToolRun missing = archive.Run({"--identify", "--files-from=nothing.txt"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "tolvex: nothing.txt: No such file or directory\n");
  const ToolRun twice = archive.Run({"--identify", "--files-from=-", "-"}, "a.bin\n");
  EXPECT_EQ(twice.exit_status, 2);
  EXPECT_NE(twice.err.find("standard input can be read once"), std::string::npos) << twice.err;
  const ToolRun both = archive.Run({"--identify", "--files-from=a", "--files0-from=b"});
  EXPECT_EQ(both.exit_status, 2);
}

// A module met again in a later image is not decoded again, but a copy that
// differs in one byte (here its stored CRC) is no module met before.
TEST(Batch, ADamagedCopyOfAModuleMetBeforeIsNotTakenForIt) {
  Archive archive;
  std::vector<std::uint8_t> damaged = ReadFileBytes(archive.dir / "a.bin");
  const std::vector<ChainModule> chain = ReadChainBack(damaged, 0x10000, 0x1E000);
  ASSERT_EQ(chain.size(), 1u);
  damaged[chain[0].offset + 22 + chain[0].header.name_length] ^= 0x01;  // its CRC's low byte
  WriteFileBytes(archive.dir / "damaged.bin", damaged);
  const ToolRun run = archive.Run({"--json", "a.bin", "damaged.bin", "a.bin"});
  const std::vector<json> docs = Lines(run.out);
  ASSERT_EQ(docs.size(), 3u) << run.out;
  const json& good = docs[0]["modules"][1];
  const json& bad = docs[1]["modules"][1];
  EXPECT_TRUE(good["decode_error"].is_null());
  EXPECT_NE(bad["decode_error"].get<std::string>().find("CRC"), std::string::npos) << bad.dump();
  EXPECT_TRUE(bad["sha256"].is_null());
  EXPECT_EQ(bad["packed_sha256"], good["packed_sha256"]);  // the packed data is the same
  EXPECT_EQ(docs[2]["modules"], docs[0]["modules"]);
  // The check finds the damage too, between two sound copies.
  const std::vector<json> checks =
      Lines(archive.Run({"--verify", "--json", "a.bin", "damaged.bin", "a.bin"}).out);
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0]["exit_status"], 0);
  EXPECT_EQ(checks[1]["exit_status"], 1);
  EXPECT_EQ(checks[2]["exit_status"], 0);
  bool decode_fault = false;
  for (const json& f : checks[1]["findings"]) decode_fault = decode_fault || f["check"] == "decode";
  EXPECT_TRUE(decode_fault) << checks[1].dump();
}

// One process over every census twin: each is identified with the ID string
// and date of the shapes its real image carries.
TEST(Batch, EveryTwinIsIdentified) {
  ScratchDir dir;
  std::string list;
  const std::vector<CensusImage> census = LoadCensus();
  for (const CensusImage& image : census) {
    WriteFileBytes(dir / (image.image + ".bin"), BuildTwin(image));
    list += image.image + ".bin\n";
  }
  ToolOptions options = PlainRunIn(dir);
  options.stdin_text = list;
  const ToolRun run = RunTolvex({"--identify", "--json", "--files-from=-"}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<json> docs = Lines(run.out);
  ASSERT_EQ(docs.size(), census.size());
  const auto shape = [](const std::string& text) {
    std::string s;
    for (const char ch : text)
      s += ch >= 'a' && ch <= 'z'   ? 'x'
           : ch >= 'A' && ch <= 'Z' ? 'X'
           : ch >= '0' && ch <= '9' ? '9'
                                    : ch;
    return s;
  };
  for (std::size_t i = 0; i < census.size(); ++i) {
    SCOPED_TRACE(census[i].image);
    const json& bios = docs[i]["bios"];
    ASSERT_TRUE(census[i].system_code);
    const CensusSystemCode& code = *census[i].system_code;
    if (code.bios_id_offset == 0x1EC71u) {
      EXPECT_EQ(shape(bios["id"]), code.bios_id_shape);
    } else {
      EXPECT_TRUE(bios["id"].is_null()) << bios.dump();
    }
    if (code.bios_date_offset) {
      EXPECT_EQ(shape(bios["date"]), code.bios_date_shape);
    }
    ASSERT_TRUE(census[i].system_bios);
    EXPECT_EQ(bios["system_bios_size"], census[i].system_bios->unpacked_size);
  }
}

// A run of more than a second says how far it is, on standard error when
// that is a terminal; never when it is not. The second image comes through
// a pipe that takes its time.
TEST(Batch, ProgressOnlyOnATerminal) {
  Archive archive;
  const std::string run = "(sleep 1.5; cat a.bin) | " + std::string(TOLVEX_BINARY) +
                          " --identify a.bin - b.bin > out.txt";
  ToolOptions options = PlainRunIn(archive.dir);
  // Standard error a pipe: nothing there.
  const ToolRun piped = RunTool("/bin/sh", {"-c", run}, options);
  EXPECT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  const std::vector<std::uint8_t> documents = ReadFileBytes(archive.dir / "out.txt");
  EXPECT_EQ(std::string(documents.begin(), documents.end()),
            "-\t-\t32768\ta.bin\n-\t-\t32768\t-\n-\t-\t32768\tb.bin\n");
  // Standard error a terminal (script's), standard output still the file.
  const ToolRun on_terminal =
      RunTool("/usr/bin/script", {"-qec", run + "; echo status=$?", "/dev/null"}, options);
  EXPECT_NE(on_terminal.out.find("status=0"), std::string::npos) << on_terminal.out;
  EXPECT_NE(on_terminal.out.find("\rtolvex: 2/3 images"), std::string::npos) << on_terminal.out;
  // The line is cleared at the end; the documents went to the file alone.
  EXPECT_NE(on_terminal.out.find("\r\033[K"), std::string::npos) << on_terminal.out;
  EXPECT_EQ(ReadFileBytes(archive.dir / "out.txt"), documents);
}

}  // namespace
}  // namespace tolvex::test
