// The picture facts of the listings (--json, --list-pictures, a /D among the
// option words) come from one decode of each module and what the run keeps
// of it: a picture met again in the same image, in the next image of a run
// or in the listing after a release is described by its own bytes, never by
// another picture's of the same ID and name, and a picture module that does
// not decode says so wherever it stands.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// A 16-colour LogoBitmap with its palette block.
Bytes Logo16(std::uint16_t width, std::uint16_t height) {
  Bytes b = {'Q',
             'Z',
             'B',
             'M',
             static_cast<std::uint8_t>(width),
             static_cast<std::uint8_t>(width >> 8),
             static_cast<std::uint8_t>(height),
             static_cast<std::uint8_t>(height >> 8)};
  for (std::size_t i = 0; i < 4 * std::size_t((width + 7) / 8) * height; ++i)
    b.push_back(static_cast<std::uint8_t>(i * 37 % 251));
  b.insert(b.end(), {'R', 'G', 'B', ' '});
  b.resize(b.size() + 48, 0x21);
  return b;
}

Bytes Cells(std::uint8_t columns, std::uint8_t rows) {
  Bytes b = {columns, rows};
  b.resize(2 + 15 * std::size_t{columns} * rows + 70, 0x44);
  return b;
}

TestModule Logo(std::uint16_t id, std::uint16_t width, std::uint16_t height) {
  return MakeTestModule(id, "LOGO.BIN", Logo16(width, height), true);
}

// The wide logo of a.bin, stored, with a data byte changed: its CRC fails.
TestModule DamagedLogo() {
  TestModule damaged = MakeTestModule(0x4000, "LOGO.BIN", Logo16(136, 28));
  damaged.raw = MakeModuleBytes(damaged);
  damaged.raw[damaged.raw.size() - 60] ^= 0x40;
  return damaged;
}

// What a listing says of one picture module: "16-colour bitmap 136 x 28",
// "text cells 32 x 28", or "does not decode".
struct Said {
  unsigned module_id;
  std::string facts;
  bool operator==(const Said&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Said& s) {
  return out << std::hex << s.module_id << " " << s.facts;
}

std::string FactsOf(const json& picture, bool decodes) {
  if (!decodes) return "does not decode";
  if (picture["form"] == "unknown") return "unknown";
  return picture["form"].get<std::string>() + " " + std::to_string(picture["width"].get<int>()) +
         " x " + std::to_string(picture["height"].get<int>());
}

// The picture modules of one --json listing.
std::vector<Said> SaidByListing(const json& listing) {
  std::vector<Said> said;
  for (const json& m : listing["modules"])
    if (m.contains("picture"))
      said.push_back({m["module_id"], FactsOf(m["picture"], m["decode_error"].is_null())});
  return said;
}

std::vector<Said> SaidByPictureList(const json& doc) {
  std::vector<Said> said;
  for (const json& p : doc["pictures"])
    said.push_back({p["module_id"], FactsOf(p["picture"], p["decode_error"].is_null())});
  return said;
}

// One document per image, a line each.
std::vector<json> Documents(const ToolRun& run) {
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  std::vector<json> docs;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) docs.push_back(json::parse(line));
  return docs;
}

TEST(PictureListings, EachPictureIsDescribedByItsOwnBytesWhereverTheRunMeetsIt) {
  ScratchDir dir;
  TestImageSpec a;
  a.size = kSize256K;
  a.modules = {Logo(0x4000, 136, 28), MakeTestModule(0x4002, "EPA.BIN", Cells(4, 2), true)};
  // The same ID and name with other bytes, a.bin's cells again, a.bin's logo
  // under another ID, a damaged copy of it and a logo met twice in the image.
  TestImageSpec b;
  b.size = kSize256K;
  b.modules = {Logo(0x4000, 64, 40),
               MakeTestModule(0x4002, "EPA.BIN", Cells(4, 2), true),
               Logo(0x4021, 136, 28),
               DamagedLogo(),
               MakeTestModule(0x4012, "OEM.BIN", PatternBytes(300, 3)),
               Logo(0x4000, 64, 40)};
  WriteFileBytes(dir / "a.bin", BuildTestImage(a));
  WriteFileBytes(dir / "b.bin", BuildTestImage(b));
  const std::vector<Said> in_a = {{0x4000, "16-colour bitmap 136 x 28"},
                                  {0x4002, "text cells 32 x 28"}};
  const std::vector<Said> in_b = {{0x4000, "16-colour bitmap 64 x 40"},
                                  {0x4002, "text cells 32 x 28"},
                                  {0x4021, "16-colour bitmap 136 x 28"},
                                  {0x4000, "does not decode"},
                                  {0x4000, "16-colour bitmap 64 x 40"}};
  const ToolOptions here{.cwd = dir.path, .env = {{"NO_COLOR", "1"}}};

  // Either image first, so that each is once the one met before.
  for (const auto& [first, second] : {std::pair{"a.bin", "b.bin"}, std::pair{"b.bin", "a.bin"}}) {
    SCOPED_TRACE(std::string(first) + " then " + second);
    const std::vector<Said>& said_first = first == std::string("a.bin") ? in_a : in_b;
    const std::vector<Said>& said_second = first == std::string("a.bin") ? in_b : in_a;
    const std::vector<json> listings = Documents(RunTolvex({"--json", first, second}, here));
    ASSERT_EQ(listings.size(), 2u);
    EXPECT_EQ(SaidByListing(listings[0]), said_first);
    EXPECT_EQ(SaidByListing(listings[1]), said_second);
    const std::vector<json> lists =
        Documents(RunTolvex({"--list-pictures", "--json", first, second}, here));
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(SaidByPictureList(lists[0]), said_first);
    EXPECT_EQ(SaidByPictureList(lists[1]), said_second);
  }

  // The listing after a release, on a copy: the pictures as before.
  const ToolRun release = RunTolvex({"--json", "-n", "b.bin", "/oem0", "release", "/D"}, here);
  ASSERT_EQ(release.exit_status, 0) << release.out << release.err;
  const json doc = json::parse(release.out);
  ASSERT_EQ(doc["results"].size(), 2u) << doc.dump(2);
  EXPECT_EQ(doc["results"][0]["ok"], true) << doc.dump(2);
  EXPECT_EQ(SaidByListing(doc["results"][1]["listing"]), in_b);
}

}  // namespace
}  // namespace tolvex::test
