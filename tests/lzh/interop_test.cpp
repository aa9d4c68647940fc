// Archives of this codec read by independent LHA readers, and archives of an
// independent LHA writer read by this codec.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/lzh/lzh_test_util.h"

namespace tolvex::test {
namespace {

// Checks the format in both directions against separate programs, since a codec tested only
// against itself could agree with its own mistakes. Each named input is compressed or stored,
// written to the scratch directory and read back through lhasa and bsdtar, whose standard output
// must equal the input. The other way round, jlha packs files that DecodeModule must restore with
// name, header sum and CRC intact. The tools are run by absolute path and find the archives by
// relative name, so they must start in the scratch directory.
constexpr const char* kLhasa = "/usr/bin/lhasa";
constexpr const char* kBsdtar = "/usr/bin/bsdtar";
constexpr const char* kJlha = "/usr/bin/jlha";

using Interop = InScratchDir;

// Reads the current directory at the time of the call, so it has to be called from a test body,
// after SetUp has entered the scratch directory.
ToolOptions InDir() {
  ToolOptions options;
  options.cwd = std::filesystem::current_path();
  return options;
}

// The running test binary serves as real machine code to compress. Its size varies from build to
// build, so the limit is only an upper bound.
Bytes ThisProgram(std::size_t limit) {
  Bytes bytes = ReadFileBytes("/proc/self/exe");
  if (bytes.size() > limit) bytes.resize(limit);
  return bytes;
}

struct Input {
  std::string name;
  Bytes data;
};

// The inputs by name, each made only when its case runs.
struct InputRecipe {
  const char* name;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  Bytes (*make)();
};

const InputRecipe kInputs[] = {
    {"empty", [] { return Bytes{}; }},
    {"one.txt", [] { return Bytes{'x'}; }},
    {"text.txt", [] { return TextLike(1, 150000); }},
    {"program.bin", [] { return ThisProgram(600000); }},
    {"zeros.bin", [] { return RepeatedByte(0, 300000); }},
    {"random.bin", [] { return RandomBytes(5, 40000); }},
    {"mixed.bin",
     [] {
       return Concat({TextLike(2, 900000), ThisProgram(900000), RepeatedByte(0xFF, 300000),
                      RandomBytes(6, 100000)});
     }},
};

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One case per input, so that ctest runs them side by side.
class InteropOfInput : public InScratchDir, public testing::WithParamInterface<std::size_t> {
 protected:
  // Built with the fixture, before SetUp changes the directory. GetParam() is an index into
  // kInputs, not the input itself.
  const Input in{kInputs[GetParam()].name, kInputs[GetParam()].make()};
};

// The range excludes its end, so the parameters are exactly the valid indexes of kInputs.
INSTANTIATE_TEST_SUITE_P(Inputs, InteropOfInput, testing::Range<std::size_t>(0, std::size(kInputs)),
                         [](const auto& info) {
                           std::string name = kInputs[info.param].name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "one.txt" becomes "one_txt".
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

TEST_P(InteropOfInput, IndependentReadersAcceptOurArchives) {
  CodecState codec;
  const Bytes archive = CompressBytes(codec, in.data, in.name);
  WriteFileBytes("test.lzh", archive);
  const ToolRun test = RunTool(kLhasa, {"t", "test.lzh"}, InDir());
  EXPECT_EQ(test.exit_status, 0) << in.name << "\n" << test.out << test.err;
  EXPECT_EQ(test.out.find("CRC"), std::string::npos) << in.name << "\n" << test.out;
  const ToolRun print = RunTool(kLhasa, {"pq", "test.lzh"}, InDir());
  EXPECT_EQ(print.exit_status, 0) << in.name << print.err;
  // Comparing inside EXPECT_TRUE keeps a mismatch to the short message instead of printing up to
  // megabytes of binary data.
  EXPECT_TRUE(print.out == AsString(in.data)) << in.name << ": lhasa gave other bytes";
  const ToolRun tar = RunTool(kBsdtar, {"-xOf", "test.lzh"}, InDir());
  EXPECT_EQ(tar.exit_status, 0) << in.name << tar.err;
  EXPECT_EQ(tar.err, "") << in.name;
  EXPECT_TRUE(tar.out == AsString(in.data)) << in.name << ": bsdtar gave other bytes";
}

TEST_P(InteropOfInput, IndependentReadersAcceptOurStoredModules) {
  CodecState codec;
  Bytes archive = EncodeModule(codec, in.data, {0x4001, 0}, in.name, {.stored = true});
  // EncodeModule gives the module alone; the zero byte that ends an archive is added here, as
  // CompressBytes does for the compressed case.
  archive.push_back(0);
  WriteFileBytes("stored.lzh", archive);
  const ToolRun print = RunTool(kLhasa, {"pq", "stored.lzh"}, InDir());
  EXPECT_EQ(print.exit_status, 0) << in.name << print.err;
  EXPECT_TRUE(print.out == AsString(in.data)) << in.name << ": lhasa gave other bytes";
  const ToolRun tar = RunTool(kBsdtar, {"-xOf", "stored.lzh"}, InDir());
  EXPECT_EQ(tar.exit_status, 0) << in.name << tar.err;
  EXPECT_TRUE(tar.out == AsString(in.data)) << in.name << ": bsdtar gave other bytes";
}

TEST_F(Interop, WeReadArchivesOfAnIndependentWriter) {
  CodecState codec;
  const std::vector<Input> inputs = {
      {"text.txt", TextLike(3, 120000)},      {"program.bin", ThisProgram(400000)},
      {"zeros.bin", RepeatedByte(0, 100000)}, {"random.bin", RandomBytes(8, 20000)},
      {"small.txt", {'h', 'i', '\n'}},
  };
  for (const Input& in : inputs) {
    WriteFileBytes(in.name, in.data);
    // Removes the archive of the previous round, so that what is read below can only come from
    // this run of jlha.
    std::filesystem::remove("peer.lzh");
    const ToolRun made = RunTool(kJlha, {"c0q", "peer.lzh", in.name}, InDir());
    ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
    const Bytes archive = ReadFileBytes("peer.lzh");
    // Guards the access to byte 20, the header level, which the 0 in "c0q" asks to be 0.
    ASSERT_GT(archive.size(), 30u);
    EXPECT_EQ(archive[20], 0) << "expected a level-0 header";
    const DecodedModule decoded = DecodeModule(codec, archive);
    ASSERT_TRUE(decoded.header) << in.name;
    EXPECT_EQ(decoded.header->name, in.name);
    EXPECT_EQ(decoded.header_sum, HeaderSumVerdict::kHolds) << in.name;
    EXPECT_TRUE(decoded.CrcHolds()) << in.name;
    EXPECT_EQ(decoded.data, in.data) << in.name;
  }
}

}  // namespace
}  // namespace tolvex::test
