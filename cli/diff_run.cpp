#include "cli/diff_run.h"

#include <cstdio>
#include <optional>

#include "base/console.h"
#include "base/fatal_error.h"
#include "cli/complaint.h"
#include "cli/json_text.h"
#include "cli/listing_json.h"
#include "cli/read_only_image.h"
#include "image/chain.h"
#include "image/image_bytes.h"
#include "reports/image_diff.h"

namespace tolvex {
namespace {

constexpr int kSameStatus = 0;
constexpr int kDifferStatus = 1;
constexpr int kTroubleStatus = 2;

// How each state is written: in the text's lines and as the JSON key.
struct StateNames {
  PairState state;
  const char* word;
  const char* key;
};
constexpr StateNames kStateNames[] = {
    {PairState::kSame, "same", "same"},
    {PairState::kChanged, "changed", "changed"},
    {PairState::kOnlyInA, "only in A", "only_in_a"},
    {PairState::kOnlyInB, "only in B", "only_in_b"},
};

const StateNames& NamesOf(PairState state) {
  for (const StateNames& names : kStateNames)
    if (names.state == state) return names;
  // A state without a row would be shown as the first row, "same", so a new PairState needs its
  // own row in the table.
  return kStateNames[0];
}

const char* StateWord(PairState state) { return NamesOf(state).word; }
const char* StateKey(PairState state) { return NamesOf(state).key; }

std::string ModuleIdText(std::uint16_t module_id, std::uint16_t id_offset) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%X", module_id, id_offset);
  return text;
}

Json SideJson(const std::optional<DiffSide>& side) {
  if (!side) return Json();
  Json j;
  j["offset"] = side->offset;
  j["id_offset"] = side->id_offset;
  j["stored_name"] = Latin1Text(side->stored_name);
  j["unpacked_size"] = side->unpacked_size;
  j["packed_size"] = side->packed_size;
  j["decodes"] = side->decodes;
  j["sha256"] = side->sha256.empty() ? Json() : Json(side->sha256);
  return j;
}

Json DiffJson(const std::string& name_a, const std::string& name_b, const ImageDiff& diff) {
  Json doc;
  doc["a"] = {
      {"name", Latin1Text(name_a)}, {"size", diff.size_a}, {"bios", BiosJson(diff.identity_a)}};
  doc["b"] = {
      {"name", Latin1Text(name_b)}, {"size", diff.size_b}, {"bios", BiosJson(diff.identity_b)}};
  doc["same"] = diff.same;
  doc["sizes_differ"] = diff.size_a != diff.size_b;
  Json& modules = doc["modules"] = Json::array();
  for (const ModulePair& p : diff.modules) {
    Json j;
    j["state"] = StateKey(p.state);
    j["module_id"] = p.module_id;
    j["listing_name"] = p.listing_name;
    j["a"] = SideJson(p.a);
    j["b"] = SideJson(p.b);
    j["note"] = p.note.empty() ? Json() : Json(p.note);
    modules.push_back(std::move(j));
  }
  if (diff.size_a != diff.size_b) {
    doc["bytes"] = Json();
  } else {
    Json& bytes = doc["bytes"] = Json::array();
    for (const ByteRange& r : diff.bytes)
      bytes.push_back({{"first", r.first},
                       {"last", r.last},
                       {"length", r.last - r.first + 1},
                       {"differing", r.differing},
                       {"place", r.place}});
  }
  return doc;
}

void PrintPair(const ModulePair& p) {
  const DiffSide& side = p.a ? *p.a : *p.b;
  std::string sizes;
  if (p.state == PairState::kChanged && p.a->unpacked_size != p.b->unpacked_size)
    sizes =
        std::to_string(p.a->unpacked_size) + " -> " + std::to_string(p.b->unpacked_size) + " bytes";
  else if (p.state == PairState::kChanged && !p.same_contents)
    sizes = std::to_string(p.b->unpacked_size) + " bytes, contents differ";
  else if (p.state != PairState::kSame)
    sizes = std::to_string(side.unpacked_size) + " bytes";
  std::string line = std::string(StateWord(p.state));
  line.resize(10, ' ');
  line += ModuleIdText(p.module_id, side.id_offset);
  line.resize(21, ' ');
  line += p.listing_name;
  line.resize(40, ' ');
  line += PrintableName(side.stored_name);
  // A renamed module says what it is called now.
  if (p.a && p.b && p.a->stored_name != p.b->stored_name)
    line += " -> " + PrintableName(p.b->stored_name);
  if (!sizes.empty()) line += "  " + sizes;
  if (!p.note.empty()) line += " (" + p.note + ")";
  ConsolePrintf("%s\n", line.c_str());
}

// "A: NAME (SIZE bytes)", and the BIOS ID string when the image has one.
void PrintHeading(const char* side, const std::string& name, std::uint32_t size,
                  const ImageIdentity& identity) {
  ConsolePrintf("%s: %s (%u bytes)", side, PrintableName(name).c_str(), size);
  if (identity.bios.id) ConsolePrintf(": %s", identity.bios.id->c_str());
  ConsoleWrite("\n");
}

void PrintDiff(const std::string& name_a, const std::string& name_b, const ImageDiff& diff) {
  PrintHeading("A", name_a, diff.size_a, diff.identity_a);
  PrintHeading("B", name_b, diff.size_b, diff.identity_b);
  for (const ModulePair& p : diff.modules) PrintPair(p);
  if (diff.size_a != diff.size_b) {
    ConsoleWrite("The images differ in size: only their modules are compared.\n");
  } else {
    for (const ByteRange& r : diff.bytes) {
      const std::uint32_t length = r.last - r.first + 1;
      if (length == 1)
        ConsolePrintf("bytes     %05Xh          1 byte differs: %s\n", r.first, r.place.c_str());
      else
        ConsolePrintf("bytes     %05Xh-%05Xh  %u bytes, %u differ: %s\n", r.first, r.last, length,
                      r.differing, r.place.c_str());
    }
  }
  ConsoleWrite(diff.same ? "The images hold the same modules and bytes.\n"
                         : "The images differ.\n");
}

}  // namespace

int RunDiff(const std::string& name_a, const std::string& name_b, bool json) {
  std::optional<ImageBytes> a = ReadImageOrSayWhy(name_a);
  std::optional<ImageBytes> b = a ? ReadImageOrSayWhy(name_b) : std::nullopt;
  if (!a || !b) return kTroubleStatus;
  CodecState codec;
  const ImageDiff diff = DiffImages(*a, *b, codec);
  try {
    if (json)
      WriteJsonDocument(DiffJson(name_a, name_b, diff));
    else
      PrintDiff(name_a, name_b, diff);
    ConsoleFlush();
  } catch (const FatalException& fatal) {
    // An answer that could not be written is no answer: trouble, as for diff.
    ConsoleOnWriteFailure(nullptr);
    Complain(fatal.message());
    return kTroubleStatus;
  }
  return diff.same ? kSameStatus : kDifferStatus;
}

}  // namespace tolvex
