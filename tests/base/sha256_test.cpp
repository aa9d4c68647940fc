// The SHA-256 of base/ against Debian's sha256sum: every length around the
// block and padding edges, long inputs, and the same inputs fed in uneven
// pieces.
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t n, std::mt19937& random) {
  Bytes bytes(n);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The digests sha256sum prints for the files, in order.
std::vector<std::string> DigestsOfTool(const ScratchDir& dir,
                                       const std::vector<std::string>& names) {
  std::vector<std::string> args = {"sha256sum", "--"};
  args.insert(args.end(), names.begin(), names.end());
  ToolOptions options;
  options.cwd = dir.path;
  const ToolRun run = RunTool("/usr/bin/env", args, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> digests;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) digests.push_back(line.substr(0, 64));
  return digests;
}

TEST(Sha256, AgreesWithSha256sum) {
  std::mt19937 random(20270104);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (const std::size_t n :
       {447u, 448u, 449u, 511u, 512u, 513u, 4095u, 65536u, 65599u, 262144u, 1048577u})
    lengths.push_back(n);
  ScratchDir dir;
  std::vector<Bytes> inputs;
  std::vector<std::string> names;
  for (const std::size_t n : lengths) {
    // Erased flash and zeros too, the bytes images are full of.
    Bytes bytes = n % 3 == 0 ? Bytes(n, 0xFF) : n % 3 == 1 ? RandomBytes(n, random) : Bytes(n, 0);
    names.push_back("in" + std::to_string(names.size()));
    WriteFileBytes(dir / names.back(), bytes);
    inputs.push_back(std::move(bytes));
  }
  const std::vector<std::string> expected = DigestsOfTool(dir, names);
  ASSERT_EQ(expected.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("length " + std::to_string(inputs[i].size()));
    EXPECT_EQ(Sha256Hex(inputs[i]), expected[i]);
    // Both engines (the same one where the processor has no SHA
    // instructions), in pieces of changing sizes, some across block edges,
    // some empty.
    for (const Sha256Engine engine : {Sha256Engine::kBest, Sha256Engine::kPortable}) {
      Sha256 pieces(engine);
      std::span<const std::uint8_t> rest(inputs[i]);
      while (!rest.empty()) {
        const std::size_t take = std::min<std::size_t>(rest.size(), random() % 150);
        pieces.Update(rest.first(take));
        rest = rest.subspan(take);
      }
      EXPECT_EQ(DigestHex(pieces.Finish()), expected[i]);
      Sha256 whole(engine);
      whole.Update(inputs[i]);
      EXPECT_EQ(DigestHex(whole.Finish()), expected[i]);
    }
  }
}

TEST(Sha256, KnownDigests) {
  const std::string abc = "abc";
  EXPECT_EQ(Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace tolvex::test
