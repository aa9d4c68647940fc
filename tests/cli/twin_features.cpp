/*
 * Runs the real tools on a twin image built from a census record and compares what they say and
 * write with that record. Each feature makes a workspace with its own copy of the twin, runs one
 * or more commands there, reads the results back from disk and returns a verdict. Features that
 * change the image take a snapshot first, so that a clean refusal, with status 1 and no byte
 * changed, can be told from a failure. TwinFeatures hands out the checks as a table of names and
 * functions; they share no state but the record, so their order does not matter.
 */
#include "tests/cli/twin_features.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <tuple>

#include "base/hex_text.h"
#include "tests/logo2tiff/tiff_readback.h"
#include "tests/modules/convert/bmp_fixture.h"
#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

namespace tolvex::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A bare name is enough, because the tools run with the workspace as their current directory.
constexpr char kTwin[] = "twin.bin";
constexpr std::uint16_t kMicrocodeId = 0x4001;
// Kept out of ReleaseAndAddBack's search among modules that have no option word.
constexpr std::uint16_t kSystemBiosId = 0x5000;

// The fourth verdict, kRefused, has no helper: it is built where an add failed and the image bytes
// could be compared.
FeatureResult Held() { return {Verdict::kHeld, ""}; }
FeatureResult Failed(std::string why) { return {Verdict::kFailed, std::move(why)}; }
FeatureResult NotApplicable(std::string why) { return {Verdict::kNotApplicable, std::move(why)}; }

// The digit counts matter beyond messages: these helpers also build command-line arguments and the
// name of the file that --microcode-extract is expected to write.
std::string Hex4(std::uint32_t v) { return HexDigits(v, 4); }
std::string Hex(std::uint32_t v) { return HexDigits(v); }
std::string Hex2(std::uint32_t v) { return HexDigits(v, 2); }

// A fresh copy of the twin in a directory of its own.
struct Workspace {
  // Parent directory plus feature name, so two features under one parent need different names or
  // they would work on the same twin.
  fs::path dir;
  ToolOptions options;
  Workspace(const CensusImage& record, const fs::path& parent, const std::string& name)
      : dir(parent / name) {
    fs::create_directories(dir);
    WriteFileBytes(dir / kTwin, CachedTwin(record));
    options.cwd = dir;
  }
  ToolRun Tolvex(const std::vector<std::string>& args) const { return RunTolvex(args, options); }
  // Reads the file again on each call, so a result kept from before a command can be compared with
  // a call made after it.
  std::vector<std::uint8_t> Image() const { return ReadFileBytes(dir / kTwin); }
};

std::string ReadText(const fs::path& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Gives status, output and error text together, so a failed check can be understood without
// running the tool again.
std::string Said(const ToolRun& run) {
  return "exit " + std::to_string(run.exit_status) + "\n" + run.out + run.err;
}

// Only the parse is guarded. Callers read members with at(), which throws when one is missing, and
// that exception leaves the feature.
std::optional<json> ParseJson(const std::string& text) {
  try {
    return json::parse(text);
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// The JSON document carries stored names as Latin-1 characters.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Folds a two-byte UTF-8 sequence into one byte: C3 A9 gives (03 << 6) | 29 = E9. The ++i
    // inside the expression uses up the second byte. This holds for characters up to U+00FF, which
    // is the range of Latin-1. A lead byte at the very end of the text is copied as it is.
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The census's updates, as a listing shows them: boot block first.
struct UpdateRow {
  std::string where;  // "boot block" or "module"
  std::uint32_t cpuid, flags, revision;
  bool valid;
  bool update_layout = true;  // not compared: the listings show no such field
  // Compares the same five members as the ordering below. The two must stay in step, or sorted
  // lists with equal rows could compare as different.
  bool operator==(const UpdateRow& o) const {
    return std::tie(where, cpuid, flags, revision, valid) ==
           std::tie(o.where, o.cpuid, o.flags, o.revision, o.valid);
  }
  // Needed by MicrocodeRoundTrip, which sorts both lists because an update added back may take
  // another place.
  bool operator<(const UpdateRow& o) const {
    return std::tie(where, cpuid, flags, revision, valid) <
           std::tie(o.where, o.cpuid, o.flags, o.revision, o.valid);
  }
};

// One zero among these five fields is enough to rule the layout out. The checksum is not looked at
// here; JsonListing tests it separately.
bool UpdateLayout(const CensusUpdate& u) {
  return u.header_version != 0 && u.revision != 0 && u.date != 0 && u.cpuid != 0 && u.loader != 0;
}

// The order is part of the result: MicrocodeList and JsonListing compare it row by row without
// sorting.
std::vector<UpdateRow> CensusUpdates(const CensusImage& record) {
  std::vector<UpdateRow> rows;
  for (const CensusUpdate& u : record.boot_microcode)
    rows.push_back({"boot block", u.cpuid, u.flags, u.revision, u.sum_ok, UpdateLayout(u)});
  // Without a microcode module the boot block rows stand alone. Empty blocks are left out, but
  // updates with a wrong sum stay in as not valid, because the listing shows them too, marked BAD.
  if (record.microcode)
    for (const CensusUpdate& u : record.microcode->blocks)
      if (!u.empty)
        rows.push_back({"module", u.cpuid, u.flags, u.revision, u.sum_ok, UpdateLayout(u)});
  return rows;
}

std::vector<UpdateRow> ListedUpdates(const std::string& out) {
  // The groups are source, processor, flags, revision and state; the row number and the field
  // before the state are matched but not kept. "module 1 0683 10 8 x valid" gives processor 0x683,
  // flags 0x10 and revision 8.
  static const std::regex row(
      R"(^(boot block|module)\s+\d+\s+([0-9A-F]{4})\s+([0-9A-F]{2})\s+([0-9A-F]+)\s+\S+\s+(valid|BAD)\s*$)");
  std::vector<UpdateRow> rows;
  std::size_t at = 0;
  while (at < out.size()) {
    // When the last line has no line end, find returns npos and min cuts it back to the text's
    // length. The step to end + 1 then ends the loop.
    const std::size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    std::smatch m;
    // The whole line must match, so headings and other text fall through without notice. A caller
    // that cares about such lines has to search the text itself.
    if (std::regex_match(line, m, row))
      rows.push_back({m[1], static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)),
                      static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16)),
                      static_cast<std::uint32_t>(std::stoul(m[4], nullptr, 16)), m[5] == "valid"});
    at = end + 1;
  }
  return rows;
}

std::string DescribeRows(const std::vector<UpdateRow>& rows) {
  std::string text;
  for (const UpdateRow& r : rows)
    text += r.where + " " + Hex4(r.cpuid) + "/" + Hex2(r.flags) + " rev " + Hex2(r.revision) +
            (r.valid ? "" : " BAD") + "; ";
  return text.empty() ? "none" : text;
}

// Every module as --extract-all wrote it: fields and decoded bytes.
struct ModuleFile {
  std::uint32_t offset;
  std::uint16_t module_id, id_offset;
  // Empty when the manifest holds null, meaning that the module has to be named by its ID through
  // /other.
  std::optional<std::string> option_word;
  std::vector<std::uint8_t> bytes;
};

// Gives all modules or none: a failed run, an unreadable manifest or a single module that did not
// decode returns nothing and puts the reason in why. On success why is left alone.
std::optional<std::vector<ModuleFile>> ExtractAll(const Workspace& w, const std::string& out_dir,
                                                  std::string& why) {
  const ToolRun run = w.Tolvex({"--extract-all", out_dir, kTwin});
  if (run.exit_status != 0) {
    why = "--extract-all: " + Said(run);
    return std::nullopt;
  }
  const auto manifest = ParseJson(ReadText(w.dir / out_dir / "manifest.json"));
  if (!manifest) {
    why = "--extract-all wrote no readable manifest.json";
    return std::nullopt;
  }
  std::vector<ModuleFile> files;
  for (const json& m : manifest->at("modules")) {
    ModuleFile file{m.at("offset"), m.at("module_id"), m.at("id_offset"), std::nullopt, {}};
    if (!m.at("option_word").is_null()) file.option_word = m.at("option_word").get<std::string>();
    // Checked before the file is read, as the module has no decoded bytes to compare.
    if (!m.at("error").is_null()) {
      why = "module at " + std::to_string(file.offset) + " did not decode: " + m.at("error").dump();
      return std::nullopt;
    }
    // The manifest names files relative to the output directory, so that directory has to be put
    // in front.
    file.bytes = ReadFileBytes(w.dir / out_dir / m.at("file").get<std::string>());
    files.push_back(std::move(file));
  }
  return files;
}

using ModuleSet =
    std::multiset<std::tuple<std::uint16_t, std::uint16_t, std::vector<std::uint8_t>>>;
// Leaves out the offset, because a module released and added back may lie elsewhere. As a multiset
// it still counts two identical modules as two.
ModuleSet SetOf(const std::vector<ModuleFile>& files) {
  ModuleSet set;
  for (const ModuleFile& f : files) set.insert({f.module_id, f.id_offset, f.bytes});
  return set;
}

// The pointers lead into the record, which must outlive them. Callers compare without regard to
// order or search by offset, so putting the System BIOS first carries no meaning for them.
std::vector<const CensusModule*> AllModules(const CensusImage& record) {
  std::vector<const CensusModule*> all;
  if (record.system_bios) all.push_back(&*record.system_bios);
  for (const CensusModule& m : record.modules) all.push_back(&m);
  return all;
}

FeatureResult VerifyClean(const Workspace& w, const std::string& after) {
  const ToolRun run = w.Tolvex({"--verify", kTwin});
  // Both signs are required. The colon and blank before the zero keep a count such as 10 faults
  // from passing as 0 faults.
  if (run.exit_status != 0 || run.out.find(": 0 faults") == std::string::npos)
    return Failed("--verify" + after + ": " + Said(run));
  return Held();
}

// --- the features ---------------------------------------------------------

FeatureResult Listing(const CensusImage& record, const fs::path& dir) {
  const Workspace w(record, dir, "listing");
  const ToolRun run = w.Tolvex({kTwin, "/D"});
  if (run.exit_status != 0) return Failed(Said(run));
  // The name column is taken as exactly 16 characters of whatever kind, so blanks or digits in a
  // name cannot be mistaken for the size. After it, a size column of 0012Ch( gives 0x12C, or 300
  // bytes. Only the start of the line is matched; the rest is free.
  static const std::regex row(R"(^\s*\d+\. .{16}\s*([0-9A-F]{5,})h\()");
  // Compares unpacked sizes without order. Two modules of equal size must be listed twice, which a
  // plain set would not notice.
  std::multiset<std::uint32_t> listed, expected;
  std::size_t at = 0;
  while (at < run.out.size()) {
    const std::size_t end = std::min(run.out.find('\n', at), run.out.size());
    const std::string line = run.out.substr(at, end - at);
    std::smatch m;
    if (std::regex_search(line, m, row))
      listed.insert(static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)));
    at = end + 1;
  }
  for (const CensusModule* m : AllModules(record)) expected.insert(m->unpacked_size);
  if (listed != expected)
    return Failed("/D lists " + std::to_string(listed.size()) + " modules, the census has " +
                  std::to_string(expected.size()) + "\n" + run.out);
  return Held();
}

FeatureResult Verify(const CensusImage& record, const fs::path& dir) {
  // The empty second argument adds nothing to the command name in a failure message, as no change
  // came before this check.
  return VerifyClean(Workspace(record, dir, "verify"), "");
}

FeatureResult JsonListing(const CensusImage& record, const fs::path& dir) {
  const Workspace w(record, dir, "json");
  const ToolRun run = w.Tolvex({"--json", kTwin});
  const auto doc = ParseJson(run.out);
  if (run.exit_status != 0 || !doc) return Failed(Said(run));
  // Differences are gathered here instead of ending the check, so one run reports all the fields
  // that disagree.
  std::string problems;
  // The type is tested first, since get on a value that is not a number would throw instead of
  // adding a line to the problems.
  auto check = [&](const std::string& field, const json& got, std::uint64_t want) {
    if (!got.is_number() || got.get<std::uint64_t>() != want)
      problems += field + " is " + got.dump() + ", the census says " + std::to_string(want) + "\n";
  };
  const json& image = doc->at("image");
  check("size", image.at("size"), record.size);
  check("top_base", image.at("top_base"), record.layout.top_base);
  check("first_module", image.at("first_module"), record.layout.first_module);
  check("chain_start", image.at("chain_start"), record.layout.chain_start);
  check("area_end", image.at("area_end"), record.layout.area_end);
  const json& modules = doc->at("modules");
  const auto census = AllModules(record);
  // With different counts the comparison module by module is skipped, so one missing module does
  // not bury the message under its consequences.
  if (modules.size() != census.size()) {
    problems += std::to_string(modules.size()) + " modules, the census has " +
                std::to_string(census.size()) + "\n";
  } else {
    for (const CensusModule* want : census) {
      // Modules are paired by offset, not by position, so the document's order is free.
      const auto got = std::find_if(modules.begin(), modules.end(), [&](const json& m) {
        return m.at("offset").get<std::uint32_t>() == want->offset;
      });
      const std::string at = "module at " + std::to_string(want->offset);
      if (got == modules.end()) {
        problems += "no " + at + "\n";
        continue;
      }
      check(at + " module_id", got->at("module_id"), want->module_id);
      check(at + " id_offset", got->at("id_offset"), want->id_offset);
      check(at + " packed_size", got->at("packed_size"), want->packed_size);
      check(at + " unpacked_size", got->at("unpacked_size"), want->unpacked_size);
      if (got->at("method") != want->method)
        problems += at + " method " + got->at("method").dump() + "\n";
      if (got->at("header_sum_ok") != want->header_sum_ok) problems += at + " header sum\n";
      // The document gives a stored name up to its first NUL, as the listing does.
      const std::string name = TwinStoredName(*want);
      // The name is folded back to single bytes before comparing. If it holds no NUL, find returns
      // npos and substr keeps the whole name.
      if (Latin1(got->at("stored_name").get<std::string>()) != name.substr(0, name.find('\0')))
        problems += at + " stored name " + got->at("stored_name").dump() + "\n";
    }
  }
  // The microcode table of the listing: the blocks of the update layout
  // (words summing to 0, the six header words not 0).
  std::vector<std::pair<std::string, std::string>> listed, expected;
  for (const json& e : doc->at("microcode"))
    if (e.at("layout") == "update") listed.push_back({e.at("source"), e.at("cpuid")});
  for (const UpdateRow& u : CensusUpdates(record))
    if (u.valid && u.update_layout) expected.push_back({u.where, Hex4(u.cpuid)});
  // Compares pairs of source and processor in order, so the document has to list boot block
  // updates first, as the census rows do. Damaged updates and those with a zero header field are
  // absent on the expected side.
  if (listed != expected)
    problems += "microcode: " + doc->at("microcode").dump() + ", the census has " +
                std::to_string(expected.size()) + " updates\n";
  return problems.empty() ? Held() : Failed(problems);
}

FeatureResult ExtractEvery(const CensusImage& record, const fs::path& dir) {
  const Workspace w(record, dir, "extract-all");
  std::string why;
  const auto files = ExtractAll(w, "out", why);
  if (!files) return Failed(why);
  // The size compared is that of the file read back from disk, so a file cut short shows up even
  // if the manifest states the right length.
  std::multiset<std::pair<std::uint32_t, std::size_t>> got, want;
  for (const ModuleFile& f : *files) got.insert({f.offset, f.bytes.size()});
  for (const CensusModule* m : AllModules(record)) want.insert({m->offset, m->unpacked_size});
  if (got != want) return Failed("--extract-all wrote other modules or sizes");
  return Held();
}

// Both ends belong to the range. ReleaseAndAddBack keeps away from these IDs, where several
// modules can share one option word and the tool then waits for a choice at a menu.
bool IsSlotKind(std::uint16_t id) { return id >= 0x4080 && id <= 0x40A7; }

FeatureResult ReleaseAndAddBack(const CensusImage& record, const fs::path& dir) {
  const Workspace w(record, dir, "release-add");
  std::string why;
  const auto before = ExtractAll(w, "before", why);
  if (!before) return Failed(why);
  // The microcode module where there is one, else the first module a
  // release word names outside the slot kinds.
  const ModuleFile* target = nullptr;
  // This pass has no test for an earlier hit, so the last microcode module with a word wins. The
  // two passes below do test, and take the first module that fits. The pointer leads into the list
  // of extracted modules, which must stay unchanged while it is in use.
  for (const ModuleFile& f : *before)
    if (f.module_id == kMicrocodeId && f.option_word) target = &f;
  for (const ModuleFile& f : *before)
    if (!target && f.option_word && !IsSlotKind(f.module_id)) target = &f;
  // A module of a kind without a word of its own is named by its ID.
  for (const ModuleFile& f : *before)
    if (!target && !f.option_word && f.module_id != kSystemBiosId && !IsSlotKind(f.module_id))
      target = &f;
  if (!target) return NotApplicable("no module but the System BIOS and option ROMs");
  // Written as module ID, colon and ID offset, the form /other takes. The add uses it even when
  // the release went by option word, so the module returns under exactly the ID it had.
  const std::string id = Hex4(target->module_id) + ":" + Hex(target->id_offset);
  std::vector<std::string> word = {"/other", id};
  if (target->option_word) word = {*target->option_word};
  // Puts the command together as leading arguments, module word or words, keyword and /err.
  // Without /err a failed option could still end with status 0, and the checks below would miss
  // it.
  auto args = [&](std::vector<std::string> front, const std::string& keyword) {
    front.insert(front.end(), word.begin(), word.end());
    front.push_back(keyword);
    front.push_back("/err");
    return front;
  };
  const std::string named = word.size() == 1 ? word[0] : "/other " + id;
  // Has to come before the release, because module.bin is what the add puts back.
  const ToolRun extract = w.Tolvex(args({"--output", "module.bin", kTwin}, "extract"));
  if (extract.exit_status != 0) return Failed(named + " extract: " + Said(extract));
  const ToolRun release = w.Tolvex(args({kTwin}, "release"));
  if (release.exit_status != 0) return Failed(named + " release: " + Said(release));
  // Taken after the release, since a refused add must leave the image as the release left it, not
  // as it was at the start.
  const auto image_before_add = w.Image();
  const ToolRun add = w.Tolvex({kTwin, "/other", id, "module.bin", "/err"});
  if (add.exit_status != 0) {
    // A refusal counts as such only with status 1 and an untouched image. A changed image or
    // another status is a failure.
    const bool unchanged = w.Image() == image_before_add;
    return {unchanged && add.exit_status == 1 ? Verdict::kRefused : Verdict::kFailed,
            "adding " + named + " back: " + Said(add)};
  }
  const auto after = ExtractAll(w, "after", why);
  if (!after) return Failed("after the add: " + why);
  // Checks the content of all modules, not just the one that was moved; the verify run that
  // follows covers the image as a whole.
  if (SetOf(*after) != SetOf(*before))
    return Failed("the modules after " + named + " release and add are others");
  return VerifyClean(w, " after " + named + " release and add");
}

FeatureResult MicrocodeList(const CensusImage& record, const fs::path& dir) {
  const Workspace w(record, dir, "microcode-list");
  const ToolRun run = w.Tolvex({"--microcode-list", kTwin});
  if (run.exit_status != 0) return Failed(Said(run));
  const auto listed = ListedUpdates(run.out);
  const auto expected = CensusUpdates(record);
  // The parser skips lines that are not update rows, so the text is also searched for blocks shown
  // as "not an update".
  if (listed != expected || run.out.find("not an update") != std::string::npos)
    return Failed("listed " + DescribeRows(listed) + "\nthe census has " + DescribeRows(expected) +
                  "\n" + run.out);
  return Held();
}

FeatureResult MicrocodeRoundTrip(const CensusImage& record, const fs::path& dir) {
  if (!record.microcode) return NotApplicable("no microcode module");
  // The last sound update whose processor and flags no other update of the
  // module shares (a removal takes every update of them).
  const CensusUpdate* pick = nullptr;
  for (const CensusUpdate& u : record.microcode->blocks) {
    if (u.empty || !u.sum_ok) continue;
    // The count includes the update itself, so 1 means that it is alone. Damaged updates are
    // counted too, because a removal would take them along.
    const auto same = std::count_if(record.microcode->blocks.begin(),
                                    record.microcode->blocks.end(), [&](const CensusUpdate& o) {
                                      return !o.empty && o.cpuid == u.cpuid && o.flags == u.flags;
                                    });
    // There is no break, so a later update that fits replaces an earlier one.
    if (same == 1) pick = &u;
  }
  if (!pick)
    return NotApplicable("no update of the module that is sound and alone for its processor");
  const Workspace w(record, dir, "microcode-round-trip");
  const ToolRun before = w.Tolvex({"--microcode-list", kTwin});
  const ToolRun extract = w.Tolvex({"--microcode-extract", "updates", kTwin});
  if (extract.exit_status != 0) return Failed("--microcode-extract: " + Said(extract));
  // For processor 0x683, flags 0x10 and revision 8 this is updates/cpu0683_plat10_ver08.bin. The
  // name must match the tool's own naming, as the same file is added back later.
  const std::string file = "updates/cpu" + Hex4(pick->cpuid) + "_plat" + Hex2(pick->flags) +
                           "_ver" + Hex2(pick->revision) + ".bin";
  if (!fs::exists(w.dir / file))
    return Failed("--microcode-extract wrote no " + file + "\n" + Said(extract));
  const std::string cpu = Hex4(pick->cpuid) + "/" + Hex2(pick->flags);
  const ToolRun remove = w.Tolvex({"--microcode-remove", cpu, kTwin});
  if (remove.exit_status != 0) return Failed("--microcode-remove " + cpu + ": " + Said(remove));
  // Taken after the removal, the state that a refused add has to keep.
  const auto image_before_add = w.Image();
  const ToolRun add = w.Tolvex({"--microcode-add", file, kTwin});
  if (add.exit_status != 0) {
    const bool unchanged = w.Image() == image_before_add;
    return {unchanged && add.exit_status == 1 ? Verdict::kRefused : Verdict::kFailed,
            "--microcode-add " + file + ": " + Said(add)};
  }
  const ToolRun after = w.Tolvex({"--microcode-list", kTwin});
  auto was = ListedUpdates(before.out), is = ListedUpdates(after.out);
  std::sort(was.begin(), was.end());
  std::sort(is.begin(), is.end());
  // The statuses of the two listing runs are not tested. The check for an empty list keeps two
  // listings without rows from passing as equal.
  if (was != is || was.empty())
    return Failed("updates before: " + DescribeRows(was) + "\nafter: " + DescribeRows(is));
  return Held();
}

enum class Family { kLogo, kEpa };

// Each family has eight IDs: two single ones and a run of six.
bool InFamily(std::uint16_t id, Family family) {
  if (family == Family::kLogo)
    return id == 0x4000 || id == 0x4011 || (id >= 0x4020 && id <= 0x4025);
  return id == 0x4002 || id == 0x4010 || (id >= 0x401A && id <= 0x401F);
}

// The forms a new logo can be written in.
bool KnownForm(const CensusPicture& p) {
  // These are the census's exact wordings. A picture with another wording is expected to be
  // refused by AddPicture.
  return p.form == "16 colours" || p.form == "16 colours, no palette block" ||
         p.form == "256 colours" || p.form == "text cells";
}

// The forms orbm2tiff shows: those a new logo can take, and the boot
// screen's emblem alone (its five glyphs side by side).
bool PreviewForm(const CensusPicture& p) {
  // Searching backwards from position 0 can match only at the start, so this accepts texts that
  // begin with the words, whatever follows.
  return KnownForm(p) || p.form.rfind("emblem only", 0) == 0;
}

// Pixel size of the picture as drawn; for a form no logo can be written in,
// the size of a full-screen or an EPA logo.
std::pair<std::uint32_t, std::uint32_t> PixelSize(const CensusPicture& p) {
  // A cell is 8 pixels wide and 14 high, so 17 columns by 6 rows give 136 x 84.
  if (p.form == "text cells") return {p.columns * 8, p.rows * 14};
  if (p.form.rfind("emblem only", 0) == 0) return {5 * 8, 14};
  // Must follow the emblem test, since an emblem is not a known form either and would otherwise
  // get a logo's full size.
  if (!KnownForm(p))
    return InFamily(p.module_id, Family::kLogo) ? std::pair{640u, 480u} : std::pair{136u, 84u};
  return {p.width, p.height};
}

// A BMP of the picture's size and depth: two colours in blocks, so that it
// packs into less than the picture it replaces.
std::vector<std::uint8_t> NewPicture(const CensusPicture& p) {
  const auto [width, height] = PixelSize(p);
  BmpSpec bmp;
  bmp.width = width;
  bmp.height = height;
  // Text-cell pictures and those of unknown form get 4 bits as well, since only the 256-colour
  // form needs 8.
  bmp.bits = p.form == "256 colours" ? 8 : 4;
  bmp.colours = DistinctColours(bmp.bits == 8 ? 256 : 16);
  bmp.pixels.assign(std::size_t{width} * height, 0);
  // Draws squares of 32 pixels: the one at the top left has colour 1, its neighbours colour 3.
  // Both indexes exist in the 16-colour and in the 256-colour palette.
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      bmp.pixels[std::size_t{y} * width + x] = ((x / 32 + y / 32) % 2) ? 3 : 1;
  return MakeBmp(bmp);
}

std::string FormProblem(const CensusPicture& p, const std::vector<std::uint8_t>& old_bytes,
                        const std::vector<std::uint8_t>& got) {
  const auto [width, height] = PixelSize(p);
  if (p.form == "text cells") {
    // The size follows from the cell count alone: 17 x 6 cells give 2 + 15 * 102 + 70 = 1602
    // bytes. The size is compared before the first two bytes are read, so a picture that is too
    // short is not read past its end.
    const std::size_t size = 2 + 15 * std::size_t{p.columns} * p.rows + 70;
    if (got.size() != size || got[0] != p.columns || got[1] != p.rows)
      return "not a " + std::to_string(p.columns) + " x " + std::to_string(p.rows) +
             " text-cell picture (" + std::to_string(got.size()) + " bytes)";
    return "";
  }
  // Four planes, each row rounded up to whole bytes: 640 x 480 gives 4 * 80 * 480 = 153600 bytes,
  // and a 16-colour picture of that size 153660 in all.
  const std::size_t planes = 4 * ((std::size_t{width} + 7) / 8) * height;
  std::size_t size = 0;
  if (p.form == "16 colours") size = 8 + planes + 52;
  if (p.form == "16 colours, no palette block")
    size = 8 + planes + 52;  // a new logo has its palette
  // One byte for each pixel, with the width rounded up to a multiple of 8: 640 x 480 gives 8 +
  // 307200 + 772 = 307980 bytes.
  if (p.form == "256 colours") size = 8 + (std::size_t{width} + 7) / 8 * 8 * height + 772;
  if (got.size() != size)
    return p.form + " picture of " + std::to_string(size) + " bytes expected, got " +
           std::to_string(got.size());
  // The size test above has made sure that the new picture holds these four bytes. They must equal
  // those of the picture it replaced.
  if (!std::equal(old_bytes.begin(), old_bytes.begin() + 4, got.begin()))
    return "the signature is not the picture's own";
  return "";
}

FeatureResult AddPicture(const CensusImage& record, const fs::path& dir, Family family) {
  const CensusPicture* own = nullptr;
  for (const CensusPicture& p : record.pictures)
    if (!own && InFamily(p.module_id, family)) own = &p;
  if (!own) return NotApplicable("no picture module of the family");
  const Workspace w(record, dir, family == Family::kLogo ? "logo" : "epa");
  std::string why;
  const auto before = ExtractAll(w, "before", why);
  if (!before) return Failed(why);
  // The census and the extracted files know a picture by the same offset, which links the two.
  const auto module = std::find_if(before->begin(), before->end(),
                                   [&](const ModuleFile& f) { return f.offset == own->offset; });
  if (module == before->end() || !module->option_word)
    return Failed("the picture module has no option word");
  const std::string word = *module->option_word;
  WriteFileBytes(w.dir / "new.bmp", NewPicture(*own));
  const auto image_before = w.Image();
  const ToolRun add = w.Tolvex({kTwin, word, "new.bmp", "/err"});
  // For an unknown form the expectation turns round: a refusal with the image untouched is the
  // right outcome, and a successful add is the failure.
  if (!KnownForm(*own)) {  // its BIOS may not draw a picture of another form
    if (add.exit_status == 1 && w.Image() == image_before)
      return {Verdict::kRefused, add.out + add.err};
    return Failed(word + " replaced a picture of a form tolvex does not know: " + Said(add));
  }
  if (add.exit_status != 0)
    return {
        add.exit_status == 1 && w.Image() == image_before ? Verdict::kRefused : Verdict::kFailed,
        word + " new.bmp: " + Said(add)};
  // Reads the stored picture back through the tool, so the check sees the form that was written
  // and not the BMP. With --output the file name is given in advance.
  const ToolRun extract = w.Tolvex({"--output", "new.bin", kTwin, word, "extract", "/err"});
  if (extract.exit_status != 0) return Failed(word + " extract: " + Said(extract));
  const std::string problem = FormProblem(*own, module->bytes, ReadFileBytes(w.dir / "new.bin"));
  if (!problem.empty()) return Failed(word + ": " + problem);
  return Held();
}

// Fixes the family so that the function has the two-argument form the feature table holds.
FeatureResult AddLogo(const CensusImage& record, const fs::path& dir) {
  return AddPicture(record, dir, Family::kLogo);
}
FeatureResult AddEpaLogo(const CensusImage& record, const fs::path& dir) {
  return AddPicture(record, dir, Family::kEpa);
}

FeatureResult Preview(const CensusImage& record, const fs::path& dir) {
  std::vector<const CensusPicture*> known;
  for (const CensusPicture& p : record.pictures)
    if (PreviewForm(p)) known.push_back(&p);
  if (known.empty()) return NotApplicable("no picture module of a known form");
  const Workspace w(record, dir, "orbm2tiff");
  std::string why;
  const auto files = ExtractAll(w, "out", why);
  if (!files) return Failed(why);
  std::string problems;
  for (const CensusPicture* p : known) {
    const auto module = std::find_if(files->begin(), files->end(),
                                     [&](const ModuleFile& f) { return f.offset == p->offset; });
    if (module == files->end())
      return Failed("no extracted picture at " + std::to_string(p->offset));
    const std::string name = "picture-" + std::to_string(p->offset);
    WriteFileBytes(w.dir / (name + ".bin"), module->bytes);
    // Runs a different program from the other features, in the same workspace, so the short file
    // names hold for it too.
    const ToolRun run = RunTool(ORBM2TIFF_BINARY, {name + ".bin", name + ".tiff"}, w.options);
    const TiffPicture tiff = ReadTiff(w.dir / (name + ".tiff"));
    const auto [width, height] = PixelSize(*p);
    // A missing or unreadable TIFF shows in the opened flag. Pictures that fail are gathered, so
    // one bad preview does not hide the next.
    if (run.exit_status != 0 || !tiff.opened || tiff.width != width || tiff.height != height)
      problems += p->form + " picture at " + std::to_string(p->offset) + ": " + Said(run) + " (" +
                  std::to_string(tiff.width) + " x " + std::to_string(tiff.height) + ")\n";
  }
  return problems.empty() ? Held() : Failed(problems);
}

}  // namespace

const std::vector<TwinFeature>& TwinFeatures() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<TwinFeature> features = {
      {"/D lists every module", Listing},
      {"--verify finds no fault", Verify},
      {"--json matches the census", JsonListing},
      {"--extract-all writes every module", ExtractEvery},
      {"release and add back", ReleaseAndAddBack},
      {"--microcode-list shows the census's updates", MicrocodeList},
      {"microcode update removed and added back", MicrocodeRoundTrip},
      {"/logo in the picture's own form", AddLogo},
      {"/epa in the picture's own form", AddEpaLogo},
      {"orbm2tiff previews every known picture", Preview},
  };
  return features;
}

}  // namespace tolvex::test
