#include "tests/support/census.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tolvex::test {
namespace {

using nlohmann::json;

// stoul throws when the text does not start with a hex number; an 0x prefix is accepted, and
// characters after the number are ignored.
std::uint32_t Hex(const json& value) {
  return static_cast<std::uint32_t>(std::stoul(value.get<std::string>(), nullptr, 16));
}

// Two digits make one byte, in text order: "4F52" gives 4Fh, 52h. Empty text gives no bytes, and
// an odd length throws rather than losing a digit.
std::vector<std::uint8_t> HexBytes(const std::string& text) {
  if (text.size() % 2 != 0) throw std::runtime_error("census: odd hex field " + text);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// "1999-09-21" as the block stores it: 09211999h.
std::uint32_t BcdDate(const std::string& text) {
  // Only the length is checked here; the separators at positions 4 and 7 are skipped unread.
  if (text.size() != 10) throw std::runtime_error("census: date " + text);
  // Month, day and year are joined as "09211999" and read in base 16, so each decimal digit
  // becomes one BCD nibble.
  return static_cast<std::uint32_t>(
      std::stoul(text.substr(5, 2) + text.substr(8, 2) + text.substr(0, 4), nullptr, 16));
}

// Also used for the System BIOS module, which has the same keys as a module of the chain.
CensusModule Module(const json& m) {
  CensusModule out;
  out.offset = m.at("offset");
  out.header_size = m.at("header_size");
  out.header_sum_ok = m.at("header_sum_ok");
  out.method = m.at("method");
  out.packed_size = m.at("packed_size");
  out.unpacked_size = m.at("unpacked_size");
  out.module_id = static_cast<std::uint16_t>(Hex(m.at("module_id")));
  out.id_offset = m.at("id_offset");
  out.attribute = m.at("attribute");
  out.level = m.at("level");
  out.name_length = m.at("name_length");
  out.name_shape = m.at("name_shape");
  out.extent = m.at("extent");
  out.decodes_with_crc = m.at("decodes_with_crc");
  return out;
}

CensusUpdate Update(const json& b) {
  CensusUpdate out;
  // An empty slot needs no other key; its remaining fields keep their defaults of 0.
  if (b.value("empty", false)) {
    out.empty = true;
    return out;
  }
  out.header_version = b.at("header_version");
  out.revision = Hex(b.at("revision"));
  out.date = BcdDate(b.at("date"));
  out.cpuid = Hex(b.at("cpuid"));
  out.flags = Hex(b.at("flags"));
  out.loader = b.at("loader");
  out.sum_ok = b.at("sum_ok");
  return out;
}

// Null means the image has no such checksum place, which is not the same as a place with no stored
// bytes.
std::optional<CensusPlace> Place(const json& p) {
  if (p.is_null()) return std::nullopt;
  return CensusPlace{p.at("offset"), HexBytes(p.at("stored")),
                     HexBytes(p.at("checksum_pass_writes"))};
}

CensusSystemCode SystemCode(const json& s) {
  CensusSystemCode out;
  if (const json& id = s.at("bios_id"); !id.is_null()) {
    out.bios_id_offset = id.at("offset");
    out.bios_id_shape = id.at("shape");
  }
  if (const json& date = s.at("bios_date"); !date.is_null()) {
    out.bios_date_offset = date.at("offset");
    out.bios_date_shape = date.at("shape");
  }
  out.f000_sum_zero = s.at("f000_sum_zero");
  out.sets_vesa_mode = s.at("sets_vesa_mode");
  if (const json& sum = s.at("system_bios_sum_byte"); !sum.is_null()) {
    out.sum_byte_offset = sum.at("offset");
    out.sum_byte_stored = static_cast<std::uint8_t>(Hex(sum.at("stored")));
    out.sum_of_module = static_cast<std::uint8_t>(Hex(sum.at("sum_of_module")));
  }
  return out;
}

CensusImage Image(const json& im) {
  CensusImage out;
  out.image = im.at("image");
  out.board = im.at("board");
  out.size = im.at("size");
  const json& l = im.at("layout");
  out.layout = {l.at("top_base"),    l.at("large"),    l.at("banked"),   l.at("first_module"),
                l.at("chain_start"), l.at("area_end"), l.at("chain_end")};
  if (const json& m = im.at("marker"); !m.is_null()) {
    CensusMarker marker;
    marker.offset = m.at("offset");
    marker.page_word = static_cast<std::uint16_t>(Hex(m.at("page_word")));
    marker.area_end_word = static_cast<std::uint16_t>(Hex(m.at("area_end_word")));
    marker.block_word = static_cast<std::uint16_t>(Hex(m.at("block_word")));
    marker.microcode_pointer = static_cast<std::uint16_t>(Hex(m.at("microcode_pointer")));
    marker.block_flag = m.at("block_flag");
    marker.bytes_after_marker = HexBytes(m.at("bytes_after_marker"));
    out.marker = marker;
  }
  if (const json& s = im.at("system_bios"); !s.is_null()) out.system_bios = Module(s);
  for (const json& m : im.at("modules")) out.modules.push_back(Module(m));
  for (const json& p : im.at("pictures")) {
    CensusPicture picture;
    picture.module_id = static_cast<std::uint16_t>(Hex(p.at("module_id")));
    picture.offset = p.at("offset");
    picture.form = p.at("form");
    picture.signature = p.value("signature", "");
    picture.width = p.value("width", 0u);
    picture.height = p.value("height", 0u);
    picture.columns = p.value("columns", 0u);
    picture.rows = p.value("rows", 0u);
    picture.size = p.at("size");
    if (p.contains("first_bytes")) picture.first_bytes = HexBytes(p.at("first_bytes"));
    out.pictures.push_back(picture);
  }
  if (const json& mc = im.at("microcode_module"); !mc.is_null()) {
    CensusMicrocode microcode;
    microcode.form = mc.at("form");
    for (const json& b : mc.at("blocks")) microcode.blocks.push_back(Update(b));
    microcode.table_bytes = mc.value("table_bytes", 0u);
    if (mc.contains("entries"))
      for (const json& e : mc.at("entries")) microcode.entries.push_back(Hex(e));
    microcode.trailing = mc.at("trailing");
    out.microcode = microcode;
  }
  for (const json& r : im.at("between_chain_and_area_end")) {
    CensusRun run{r.at("offset"), r.at("length"), std::nullopt};
    if (!r.at("hex").is_null()) run.bytes = HexBytes(r.at("hex"));
    out.between_chain_and_area_end.push_back(run);
  }
  if (const json& c = im.at("checksums"); !c.is_null()) {
    CensusChecksums checksums;
    checksums.byte_pair = Place(c.at("byte_pair"));
    checksums.word = Place(c.at("word"));
    if (const json& b = c.at("block"); !b.is_null())
      checksums.block = CensusBlock{b.at("offset"), b.at("flag"), b.at("looks_used"), b.at("form")};
    checksums.bytes_the_pass_would_change = c.at("bytes_the_checksum_pass_would_change");
    out.checksums = checksums;
  }
  if (const json& bb = im.at("boot_block_microcode"); !bb.is_null()) {
    out.boot_microcode_offset = bb.at("pointer_offset");
    for (const json& u : bb.at("updates")) out.boot_microcode.push_back(Update(u));
  }
  out.boot_block_vga_marker = im.at("boot_block_vga_marker");
  if (const auto s = im.find("system_code"); s != im.end() && !s->is_null())
    out.system_code = SystemCode(*s);
  return out;
}

}  // namespace

std::filesystem::path CensusPath() { return TOLVEX_CENSUS_JSON; }

// Throws if the file cannot be opened, is not JSON or lacks a required key, so the caller gets the
// whole census or nothing.
std::vector<CensusImage> LoadCensus(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("census: cannot open " + path.string());
  const json document = json::parse(in);
  std::vector<CensusImage> images;
  for (const json& im : document.at("images")) images.push_back(Image(im));
  return images;
}

}  // namespace tolvex::test
