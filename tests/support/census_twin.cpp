/*
 * Builds a complete image in memory from one census record. BuildTwin starts from bytes of 0xFF
 * and writes the checksum block, the module chain, the System BIOS, the stray runs, the boot-block
 * updates, the marker record and the checksum values, in that order, so that a later write wins
 * where two overlap. TwinModule makes each module: Contents chooses made-up data by kind, the data
 * is packed, and padding brings it to the recorded packed size. Filler bytes come from a generator
 * seeded with the image name and an offset, so they repeat from run to run. A record that
 * contradicts itself ends in an exception through Fail, not in a twin that is slightly off.
 */
#include "tests/support/census_twin.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "base/bytes.h"
#include "lzh/crc16.h"
#include "lzh/module_header.h"
#include "tests/support/test_image.h"
#include "tests/support/twin_system_code.h"

namespace tolvex::test {
namespace {

constexpr std::size_t kUpdate = 2048;
constexpr std::uint16_t kMicrocodeId = 0x4001;
constexpr std::uint16_t kTableEntryHigh = 0x4000;  // high word of an offset-table entry
// Counted backwards from the marker's first byte, while the offsets ending in At below count
// forwards from it.
constexpr std::uint32_t kMarkerFlagsBefore = 26;
constexpr std::uint32_t kMarkerFieldsAt = 6;  // bytes_after_marker starts here
constexpr std::uint32_t kPageWordAt = 8;
constexpr std::uint32_t kAreaEndWordAt = 12;
constexpr std::uint32_t kBlockWordAt = 18;
constexpr std::uint32_t kMicrocodePointerAt = 33;
constexpr std::uint32_t kChecksumBlockBytes = 1024;
constexpr std::size_t kPairTableEntries = 8;
constexpr char kTwinSignature[] = "TXBM";  // two letters and "BM"

// Alphabet sizes of the made-up contents, richest first: random bytes drawn
// from 16 values pack to about half, from 4 to a quarter, from 1 to almost
// nothing. A module takes the richest that fits its packed size.
constexpr unsigned kRichness[] = {16, 4, 1};

[[noreturn]] void Fail(const CensusImage& image, const std::string& what) {
  throw std::runtime_error("twin of " + image.image + ": " + what);
}

// A small xorshift generator: the same state gives the same bytes on every platform, which
// std::rand would not promise.
struct Filler {
  std::uint32_t state;
  unsigned alphabet;
  std::uint8_t base;
  std::uint8_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The low 8 bits of the state are dropped before the modulo. The result lies in base to base +
    // alphabet - 1, so an alphabet of 1 gives base every time.
    return static_cast<std::uint8_t>(base + (state >> 8) % alphabet);
  }
  void Fill(std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    // The end is exclusive and is clipped to the vector, so an overlong range writes nothing
    // outside it.
    for (std::size_t i = from; i < to && i < bytes.size(); ++i) bytes[i] = Next();
  }
};

// The base lies between 0x20 and 0x5F, so one-value contents still differ between many modules.
// Callers that want values from 0 up set base to 0 afterwards.
Filler MakeFiller(std::uint32_t seed, unsigned alphabet) {
  return {0x9E3779B9u ^ (seed * 0x85EBCA6Bu) ^ 1u, alphabet,
          static_cast<std::uint8_t>(0x20 + seed % 0x40)};
}

// Mixes the offset with the image name, wrapping at 32 bits, so that modules at the same place in
// two images usually get different contents.
std::uint32_t SeedOf(const CensusImage& image, std::uint32_t offset) {
  std::uint32_t seed = offset;
  for (char c : image.image) seed = seed * 31 + static_cast<unsigned char>(c);
  return seed;
}

// One token of a stored name's shape: a byte kept as it is, or a class.
struct ShapeToken {
  // For a class the byte field is unused and stays 0; TwinStoredName chooses the character.
  char kind;  // 'x', 'X', '9' or 0 for a literal
  std::uint8_t byte;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\xNN" is a byte, except where reading it so would not give the recorded
// name length (a backslash is also kept as itself).
bool ParseShape(const std::string& shape, std::size_t at, std::size_t length,
                std::vector<ShapeToken>& out) {
  // The end of the shape is a match only when exactly length tokens were made; otherwise the
  // callers above try their other reading.
  if (at == shape.size()) return out.size() == length;
  // Characters are left but the name is already full, so this reading cannot succeed.
  if (out.size() >= length) return false;
  const char c = shape[at];
  // The escape is tried first. With the shape \x41 and length 1 it gives the single byte 0x41.
  // With length 4 that reading ends one token long and is undone, and the four characters then
  // stand for a backslash, a lower-case letter, '4' and '1'.
  if (c == '\\' && at + 3 < shape.size() + 0 && shape[at + 1] == 'x' &&
      HexDigit(shape[at + 2]) >= 0 && HexDigit(shape[at + 3]) >= 0) {
    out.push_back(
        {0, static_cast<std::uint8_t>(HexDigit(shape[at + 2]) * 16 + HexDigit(shape[at + 3]))});
    if (ParseShape(shape, at + 4, length, out)) return true;
    // Undoing the push leaves out as it was on entry, which the second reading and the callers
    // rely on.
    out.pop_back();
  }
  out.push_back(c == 'x' || c == 'X' || c == '9' ? ShapeToken{c, 0}
                                                 : ShapeToken{0, static_cast<std::uint8_t>(c)});
  if (ParseShape(shape, at + 1, length, out)) return true;
  out.pop_back();
  return false;
}

// Lets the test codec build a whole archive and cuts the packed stream out of it. The module's own
// header is built separately by TwinModule, so the ID and name passed here do not reach the twin.
std::vector<std::uint8_t> PackLh5(const std::vector<std::uint8_t>& data) {
  const auto archive = MakeModuleBytes(MakeTestModule(0x4800, "TWIN.BIN", data, true));
  const auto header = DecodeModuleHeader(archive);
  if (!header) throw std::runtime_error("twin: the codec's archive has no header");
  // The header size leaves out two bytes of the header, so the stream starts at header_size + 2.
  // The extent check in TwinModule counts the same two bytes plus the closing 0.
  const std::size_t at = header->header_size + 2;
  return {archive.begin() + static_cast<std::ptrdiff_t>(at),
          archive.begin() + static_cast<std::ptrdiff_t>(at + header->packed_size)};
}

// The -lh5- stream of bytes that are all one value, written by hand: blocks
// of literals whose code tables each hold that one symbol, so every literal
// takes no bits (7 bytes a block). The codec's trees cost more than the
// packed size of the smallest real modules (a 38,400-byte module in 28 bytes).
std::vector<std::uint8_t> PackRun(std::uint8_t value, std::size_t count) {
  std::vector<std::uint8_t> out;
  std::uint64_t bits = 0;
  unsigned held = 0;
  // Appends the low n bits of v, highest bit first. Bits already written out stay in the
  // accumulator, but the cast to a byte drops them.
  auto put = [&](unsigned n, unsigned v) {
    bits = (bits << n) | v;
    held += n;
    while (held >= 8) {
      held -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> held));
    }
  };
  // The block length is a 16-bit field, so longer runs are split: 100,000 bytes become blocks of
  // 65,535 and 34,465. Each block takes 52 bits, so these two make 13 bytes. The body runs once
  // even for a count of 0; TwinModule calls this only for data that is not empty.
  do {
    const std::size_t block = std::min<std::size_t>(count, 0xFFFF);
    put(16, static_cast<unsigned>(block));
    put(5, 0);  // code-length code: one symbol,
    put(5, 0);  // symbol 0
    put(9, 0);  // literal/length code: one symbol,
    put(9, value);
    put(4, 0);  // distance code: one symbol,
    put(4, 0);  // symbol 0
    count -= block;
  } while (count > 0);
  // Fills the last byte with zero bits. One block of 52 bits leaves 4 bits held, and 4 more make
  // the seventh byte.
  if (held > 0) put(8 - held, 0);
  return out;
}

void Put(std::vector<std::uint8_t>& image, std::uint64_t offset,
         std::span<const std::uint8_t> bytes, const CensusImage& record, const std::string& what) {
  // The offset is tested first so that the subtraction cannot wrap, and the size is compared with
  // the room left so that no sum can overflow.
  if (offset > image.size() || bytes.size() > image.size() - offset)
    Fail(record, what + " does not fit in the image");
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Both the place and the ID must match, so another module with the same ID is not taken for it.
bool IsSystemBios(const CensusImage& image, const CensusModule& module) {
  return image.system_bios && image.system_bios->offset == module.offset &&
         module.module_id == kSystemBiosModuleId;
}

// --- contents by kind ---------------------------------------------------

std::vector<std::uint8_t> UpdateBlock(const CensusUpdate& u, std::uint32_t seed,
                                      unsigned alphabet) {
  std::vector<std::uint8_t> block(kUpdate, 0);
  // An empty slot stays all zero, without even a header or a checksum.
  if (u.empty) return block;
  Filler filler = MakeFiller(seed, alphabet);
  filler.base = 0;
  // Only the body from byte 48 on is filled. Header bytes not stored below stay 0.
  filler.Fill(block, 48, kUpdate);
  StoreLe32(block, 0, u.header_version);
  StoreLe32(block, 4, u.revision);
  StoreLe32(block, 8, u.date);
  StoreLe32(block, 12, u.cpuid);
  StoreLe32(block, 20, u.loader);
  StoreLe32(block, 24, u.flags);
  // Adds the block's 512 little-endian words modulo 2^32. It has to run after the fields are
  // stored and while the checksum word at 16 is still 0.
  auto sum = [&] {
    std::uint32_t s = 0;
    for (std::size_t i = 0; i < kUpdate; i += 4) s += LoadLe32(block, i);
    return s;
  };
  while (sum() == 0) block[100] ^= 1;  // a checksum word of 0 would hide the update
  // Makes the whole block add up to 0: a sum of 0x10 stores 0xFFFFFFF0. When the census says the
  // sum is wrong, one more is stored and the total becomes 1.
  StoreLe32(block, 16, 0u - sum() + (u.sum_ok ? 0u : 1u));
  return block;
}

// The caller must have checked that image.microcode is set. Both forms have to use up every
// recorded update, or the record is refused.
std::vector<std::uint8_t> MicrocodeContents(const CensusImage& image, const CensusModule& module,
                                            unsigned alphabet) {
  const CensusMicrocode& mc = *image.microcode;
  std::vector<std::uint8_t> data(module.unpacked_size, 0);
  const std::uint32_t seed = SeedOf(image, module.offset);
  if (mc.form == "blocks") {
    const std::uint64_t whole = std::uint64_t{mc.blocks.size()} * kUpdate;
    if (whole + mc.trailing != module.unpacked_size) Fail(image, "microcode blocks do not add up");
    for (std::size_t i = 0; i < mc.blocks.size(); ++i) {
      // Adding the index to the seed gives neighbouring updates different bodies.
      const auto block = UpdateBlock(mc.blocks[i], seed + static_cast<std::uint32_t>(i), alphabet);
      std::copy(block.begin(), block.end(),
                data.begin() + static_cast<std::ptrdiff_t>(i * kUpdate));
    }
    // The trailing bytes behind the last whole update get filler; with none the range is empty.
    MakeFiller(seed, alphabet).Fill(data, whole, data.size());
    return data;
  }
  if (mc.form != "offset table") Fail(image, "microcode form " + mc.form);
  // Each entry takes 4 bytes, a low word and the fixed high word, and a closing 0xFFFF takes 2.
  // Three entries make 14 bytes, with the end word at 12.
  if (mc.table_bytes != 4 * mc.entries.size() + 2) Fail(image, "offset table length");
  for (std::size_t i = 0; i < mc.entries.size(); ++i) {
    StoreLe16(data, 4 * i, static_cast<std::uint16_t>(mc.entries[i]));
    StoreLe16(data, 4 * i + 2, kTableEntryHigh);
  }
  StoreLe16(data, 4 * mc.entries.size(), 0xFFFF);
  // Several entries may point to one slot. Each distinct slot is kept once, in order of first
  // appearance, so that a shared slot uses up a single update.
  std::vector<std::uint32_t> slots;
  for (std::uint32_t e : mc.entries)
    if (std::find(slots.begin(), slots.end(), e) == slots.end()) slots.push_back(e);
  std::size_t next = 0;
  for (std::uint32_t slot : slots) {
    // A slot must not overlap the table. One that starts exactly at the end of the data passes and
    // is treated as a cut-off slot of no bytes.
    if (slot < mc.table_bytes || slot > data.size()) Fail(image, "offset table entry out of place");
    // A slot without room for a full update gets filler and takes nothing from mc.blocks, so next
    // does not advance.
    if (slot + kUpdate > data.size()) {  // a cut-off last slot
      MakeFiller(seed, alphabet).Fill(data, slot, data.size());
      continue;
    }
    if (next == mc.blocks.size()) Fail(image, "offset table has more slots than updates");
    const auto block =
        UpdateBlock(mc.blocks[next], seed + static_cast<std::uint32_t>(next), alphabet);
    ++next;
    std::copy(block.begin(), block.end(), data.begin() + slot);
  }
  if (next != mc.blocks.size()) Fail(image, "offset table has fewer slots than updates");
  return data;
}

// Writes 52 bytes, the 4-byte tag and 16 entries of 3 bytes. The caller must have made sure that
// they fit.
void PutPalette16(std::vector<std::uint8_t>& data, std::size_t at) {
  std::memcpy(data.data() + at, "RGB ", 4);
  for (unsigned i = 0; i < 16; ++i) {  // the standard VGA colours, blue, green, red
    // Bits 0, 1 and 2 of the index switch blue, green and red, and bit 3 lifts all three by 21.
    // Entry 9 becomes blue 63, green 21, red 21.
    const std::uint8_t hi = (i & 8) ? 21 : 0;
    data[at + 4 + 3 * i] = static_cast<std::uint8_t>(((i & 1) ? 42 : 0) + hi);
    data[at + 5 + 3 * i] = static_cast<std::uint8_t>(((i & 2) ? 42 : 0) + hi);
    data[at + 6 + 3 * i] = static_cast<std::uint8_t>(((i & 4) ? 42 : 0) + hi);
  }
}

std::vector<std::uint8_t> PictureContents(const CensusImage& image, const CensusPicture& picture,
                                          const CensusModule& module, unsigned alphabet) {
  if (picture.size != module.unpacked_size) Fail(image, "picture size is not the module's");
  std::vector<std::uint8_t> data(picture.size, 0);
  Filler filler = MakeFiller(SeedOf(image, module.offset), alphabet);
  filler.base = 0;
  // Fills the first 8 bytes. It is called only after the branch's size check, so a picture too
  // small for a header fails before anything is written.
  auto header = [&] {
    if (picture.signature == "ORBM")
      std::memcpy(data.data(), "ORBM", 4);
    else
      std::memcpy(data.data(), kTwinSignature, 4);
    StoreLe16(data, 4, static_cast<std::uint16_t>(picture.width));
    StoreLe16(data, 6, static_cast<std::uint16_t>(picture.height));
  };
  // Four planes, each row rounded up to whole bytes. A picture of 640 by 480 takes 4 * 80 * 480 =
  // 153,600 bytes, and with header and palette block 153,660.
  const std::uint64_t planes = 4 * ((std::uint64_t{picture.width} + 7) / 8) * picture.height;
  if (picture.form == "16 colours" || picture.form == "16 colours, no palette block") {
    const bool palette = picture.form == "16 colours";
    if (8 + planes + (palette ? 52 : 0) != picture.size) Fail(image, "16-colour picture size");
    header();
    filler.Fill(data, 8, 8 + planes);
    if (palette) PutPalette16(data, 8 + planes);
  } else if (picture.form == "256 colours") {
    // The 772 bytes are the "RGB " tag and 256 entries of 3 bytes. Without this check the
    // subtraction below could wrap.
    if (picture.height == 0 || picture.size < 8 + 772) Fail(image, "256-colour picture size");
    header();
    // Despite its name this is the number of pixel bytes, not of rows.
    const std::size_t rows = picture.size - 8 - 772;
    filler.Fill(data, 8, 8 + rows);
    std::memcpy(data.data() + 8 + rows, "RGB ", 4);
    for (std::size_t i = 0; i < 768; ++i)
      data[8 + rows + 4 + i] = static_cast<std::uint8_t>(i % 64);
  } else if (picture.form == "text cells") {
    const std::uint64_t cells = std::uint64_t{picture.columns} * picture.rows;
    // Two size bytes, one byte for each cell, then 14 more for each cell and 70 at the end. With
    // 10 cells that is 2 + 150 + 70 = 222 bytes.
    if (2 + 15 * cells + 70 != picture.size) Fail(image, "text-cell picture size");
    data[0] = static_cast<std::uint8_t>(picture.columns);
    data[1] = static_cast<std::uint8_t>(picture.rows);
    // The first byte of each cell is kept between 1 and 15, never 0; everything behind these bytes
    // is plain filler.
    for (std::size_t i = 0; i < cells; ++i)
      data[2 + i] = static_cast<std::uint8_t>(1 + filler.Next() % 15);
    filler.Fill(data, 2 + cells, data.size());
  } else if (picture.form.rfind("emblem only", 0) == 0) {
    filler.Fill(data, 0, data.size());
  } else if (picture.form == "unknown") {
    filler.Fill(data, 0, data.size());
    // The recorded first bytes go over the filler, clipped in case the picture is shorter than
    // they are.
    std::copy_n(picture.first_bytes.begin(), std::min(picture.first_bytes.size(), data.size()),
                data.begin());
  } else {
    Fail(image, "picture form " + picture.form);
  }
  return data;
}

// The order of the tests decides: the microcode flag wins over a picture at the same offset, and a
// picture wins over plain filler.
std::vector<std::uint8_t> Contents(const CensusImage& image, const CensusModule& module,
                                   bool microcode, unsigned alphabet) {
  if (microcode) return MicrocodeContents(image, module, alphabet);
  for (const CensusPicture& picture : image.pictures)
    if (picture.offset == module.offset) return PictureContents(image, picture, module, alphabet);
  std::vector<std::uint8_t> data(module.unpacked_size);
  const std::uint32_t seed = SeedOf(image, module.offset);
  // The filler goes in first because the stamps below write over parts of it.
  MakeFiller(seed, alphabet).Fill(data, 0, data.size());
  if (IsSystemBios(image, module) && image.system_code)
    StampSystemBios(data, *image.system_code, VesaCallInSystemBios(image), seed);
  else if (VesaCallInModule(image, module))
    StampVesaCall(data);
  return data;
}

// Header, packed data (padded to the census's packed size) and the closing 0.
// With a sum, the padding's last byte makes the module's bytes add up to it
// where the packed stream leaves padding.
std::vector<std::uint8_t> TwinModule(const CensusImage& image, const CensusModule& module,
                                     bool microcode, std::optional<std::uint8_t> sum = {}) {
  if (module.header_size != kHeaderFixedSize + module.name_length)
    Fail(image, "header size is not 25 + the name length");
  // The extent is the header size, its 2 uncounted bytes, the packed data and the closing 0. With
  // a name of 8 bytes and 100 packed bytes it is 33 + 3 + 100 = 136.
  if (module.extent != module.header_size + 3 + module.packed_size) Fail(image, "module extent");
  ModuleHeader header;
  if (module.method.size() != kMethodLength) Fail(image, "method " + module.method);
  std::copy_n(module.method.begin(), kMethodLength, header.method.begin());
  header.packed_size = module.packed_size;
  header.unpacked_size = module.unpacked_size;
  header.module_id = module.module_id;
  header.id_offset = module.id_offset;
  header.attribute = module.attribute;
  header.level = module.level;
  // TwinStoredName throws unless the name has exactly name_length bytes, so the length written
  // next agrees with the header size checked above.
  header.name = TwinStoredName(module);
  header.name_length = static_cast<std::uint8_t>(header.name.size());

  std::vector<std::uint8_t> data, packed;
  std::size_t stream = 0;
  if (module.method == "-lh0-") {
    if (module.packed_size != module.unpacked_size) Fail(image, "stored module of two sizes");
    // Stored data has no packed size to meet, so the richest alphabet will do.
    data = Contents(image, module, microcode, kRichness[0]);
    packed = data;
  } else if (module.method == "-lh5-") {
    // Tries the alphabets until a stream fits. For 10,000 bytes packed to 3,000, 16 values are
    // skipped (6,000 < 10,064) and 4 values are tried (12,000). The alphabet of 1 is never
    // skipped, so packed is set by at least one pass.
    for (unsigned alphabet : kRichness) {
      // Skip a richness that cannot fit: 16 values need half the size.
      if (alphabet == 16 && module.packed_size * 2 < module.unpacked_size + 64) continue;
      if (alphabet == 4 && module.packed_size * 4 < module.unpacked_size + 64) continue;
      data = Contents(image, module, microcode, alphabet);
      // Looks at the finished data, not at the alphabet: stamped code or a picture header makes
      // the contents uneven even with an alphabet of 1, and such data needs the codec.
      const bool one_value =
          std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == data[0]; });
      packed = one_value && !data.empty() ? PackRun(data[0], data.size()) : PackLh5(data);
      if (packed.size() <= module.packed_size) break;
    }
    // The loop can also end with its last attempt still too large, so the size is tested again.
    if (packed.size() > module.packed_size)
      Fail(image, "module at " + std::to_string(module.offset) + " packs to " +
                      std::to_string(packed.size()) + " bytes, more than its " +
                      std::to_string(module.packed_size));
    // Padding of random bytes, as packed data looks; zeros would read as
    // blocks of a microcode table where a pointer leads into them.
    stream = packed.size();
    packed.resize(module.packed_size, 0);
    // The changed seed keeps the padding from repeating the sequence used for the contents.
    Filler padding = MakeFiller(SeedOf(image, module.offset) ^ 0x5EED, 256);
    padding.base = 0;
    padding.Fill(packed, stream, packed.size());
  } else {
    Fail(image, "method " + module.method);
  }
  // Taken over the unpacked data, so the padding behind the stream has no effect on it.
  header.data_crc = Crc16Update(0, data);
  // An XOR with a value other than 0 always changes the CRC, so a module recorded as failing the
  // check is sure to fail in the twin.
  if (!module.decodes_with_crc) header.data_crc ^= 0x5A5A;
  auto bytes = EncodeModuleHeader(header);
  // Has to follow the encoding, which produces the byte that is inverted here.
  if (!module.header_sum_ok) bytes[kHeaderSumOffset] ^= 0xFF;
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  bytes.push_back(0);
  if (sum && stream < packed.size()) {
    // The last byte of the bytes vector is the closing 0, so the one before it is the last byte of
    // padding.
    const std::size_t last_padding = bytes.size() - 2;
    // Cleared first so that its old value does not count in the sum. If the other bytes add up to
    // 0xF0 and 0x10 is wanted, 0x20 is stored. This must come last, since the sum covers the
    // header and the closing 0 as well.
    bytes[last_padding] = 0;
    bytes[last_padding] = static_cast<std::uint8_t>(*sum - ByteSum(bytes));
  }
  return bytes;
}

void PutChecksumBlock(std::vector<std::uint8_t>& twin, const CensusImage& image,
                      const CensusBlock& block) {
  // The page starts out as 0xFF, so the "erased" form needs no further work.
  std::vector<std::uint8_t> page(kChecksumBlockBytes, 0xFF);
  if (block.form == "tagged (IMD$)") {
    std::memcpy(page.data(), "IMD$", 4);
  } else if (block.form == "pair table") {
    // Writes 00 00 FE into each group of four bytes from byte 2 on. Bytes 0 and 1 and the fourth
    // byte of each group stay 0xFF; the last group starts at byte 30.
    for (std::size_t j = 0; j < kPairTableEntries; ++j) {
      page[2 + 4 * j] = 0x00;
      page[3 + 4 * j] = 0x00;
      page[4 + 4 * j] = 0xFE;
    }
  } else if (block.form == "other bytes") {
    page = PatternBytes(kChecksumBlockBytes, 0x3C);
  } else if (block.form != "erased") {
    Fail(image, "checksum block form " + block.form);
  }
  Put(twin, block.offset, page, image, "checksum block");
}

// The module, then the byte behind it: the module's 8-bit sum, or off it by
// what the census's stored byte is off the real module's sum.
void PutSystemBios(std::vector<std::uint8_t>& twin, const CensusImage& image,
                   const CensusModule& bios) {
  // Works on a copy so that it can be dropped when no place for the sum byte is recorded. A single
  // test of code then covers both cases.
  std::optional<CensusSystemCode> code = image.system_code;
  if (code && !code->sum_byte_offset) code.reset();
  if (code && *code->sum_byte_offset != std::uint64_t{bios.offset} + bios.extent)
    Fail(image, "the System BIOS sum byte is not right after the module");
  const auto module =
      TwinModule(image, bios, false, code ? std::optional(code->sum_of_module) : std::nullopt);
  Put(twin, bios.offset, module, image, "System BIOS module");
  if (!code) return;
  // Keeps the recorded difference modulo 256. With a real sum of 0x40, a stored byte of 0x42 and a
  // twin sum of 0x55, it writes 0x57. When the twin's sum equals the real one, the result is the
  // census's own byte.
  const std::uint8_t stored =
      static_cast<std::uint8_t>(ByteSum(module) + code->sum_byte_stored - code->sum_of_module);
  Put(twin, *code->sum_byte_offset, std::span<const std::uint8_t>(&stored, 1), image,
      "System BIOS sum byte");
}

}  // namespace

// Replaces each class with a character of that class and copies literals, so masking the name
// again gives the same shape.
std::string TwinStoredName(const CensusModule& module) {
  std::vector<ShapeToken> tokens;
  if (!ParseShape(module.name_shape, 0, module.name_length, tokens))
    throw std::runtime_error("twin: name shape " + module.name_shape + " is not " +
                             std::to_string(module.name_length) + " bytes");
  static constexpr char kLower[] = "twinsample";
  static constexpr char kUpper[] = "TWINSAMPLE";
  std::string name;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // The module ID shifts the starting letter, so modules of one shape tend to get different
    // names. For ID 0x4001 (16,385) and shape X9, the positions are 5 and 6 and the name is "A6".
    const std::size_t k = (i + module.module_id) % 10;
    switch (tokens[i].kind) {
      case 'x':
        name += kLower[k];
        break;
      case 'X':
        name += kUpper[k];
        break;
      case '9':
        name += static_cast<char>('0' + k);
        break;
      default:
        name += static_cast<char>(tokens[i].byte);
    }
  }
  return name;
}

// The result refers into the vector passed in, so that vector must outlive it. The first record
// with the name is taken.
const CensusImage& CensusRecord(const std::vector<CensusImage>& census, std::string_view image) {
  for (const CensusImage& record : census)
    if (record.image == image) return record;
  throw std::runtime_error("census: no record " + std::string(image));
}

// The image name alone is the key, so two records of one name would share the first one's twin.
// References stay valid as the map grows. If BuildTwin throws, nothing is stored and the next call
// builds again.
const std::vector<std::uint8_t>& CachedTwin(const CensusImage& image) {
  static std::map<std::string, std::vector<std::uint8_t>> twins;
  auto found = twins.find(image.image);
  if (found == twins.end()) found = twins.emplace(image.image, BuildTwin(image)).first;
  return found->second;
}

// The vector is never changed after loading, so references and indices into it hold until the
// process exits.
const std::vector<CensusImage>& CachedCensus() {
  static const std::vector<CensusImage> census = LoadCensus();
  return census;
}

std::vector<std::size_t> TwinIndices(bool (*keep)(const CensusImage&)) {
  std::vector<std::size_t> indices;
  const auto& census = CachedCensus();
  for (std::size_t i = 0; i < census.size(); ++i)
    if (keep == nullptr || keep(census[i])) indices.push_back(i);
  return indices;
}

// GoogleTest allows only letters, digits and underscores in a case name, hence the replaced
// dashes. An index out of range throws.
std::string TwinCaseName(std::size_t index) {
  std::string name = CachedCensus().at(index).image;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

std::vector<std::uint8_t> BuildTwin(const CensusImage& image) {
  std::vector<std::uint8_t> twin(image.size, 0xFF);
  if (image.size != image.layout.top_base + 0x20000) Fail(image, "top base is not size - 128 KB");

  // The checksum block first: modules and the marker record win over it.
  if (image.checksums && image.checksums->block)
    PutChecksumBlock(twin, image, *image.checksums->block);

  bool microcode_seen = false;
  // Runs along the chain: each module must start where the one before ended, and after the last
  // one this must equal chain_end.
  std::uint32_t at = image.layout.chain_start;
  for (const CensusModule& module : image.modules) {
    if (module.offset != at)
      Fail(image, "module at " + std::to_string(module.offset) + " is not where the chain leads");
    // Only the first module with this ID gets the microcode contents; later ones are filled like
    // other modules. The flag is updated after this test, or the first would be missed too.
    const bool microcode = module.module_id == kMicrocodeId && !microcode_seen && image.microcode;
    microcode_seen = microcode_seen || module.module_id == kMicrocodeId;
    Put(twin, module.offset, TwinModule(image, module, microcode), image, "module");
    at += module.extent;
  }
  if (at != image.layout.chain_end) Fail(image, "chain end");
  if (image.system_bios) PutSystemBios(twin, image, *image.system_bios);

  for (const CensusRun& run : image.between_chain_and_area_end) {
    // A run recorded without its bytes gets a pattern of the same length.
    std::vector<std::uint8_t> bytes = run.bytes ? *run.bytes : PatternBytes(run.length, 0x2D);
    if (bytes.size() != run.length) Fail(image, "run length");
    Put(twin, run.offset, bytes, image, "bytes after the chain");
  }

  // The updates lie back to back from this offset. They are not packed, so the richest alphabet is
  // used for all of them.
  std::uint32_t update_at = image.boot_microcode_offset;
  for (std::size_t i = 0; i < image.boot_microcode.size(); ++i) {
    const auto block = UpdateBlock(image.boot_microcode[i], SeedOf(image, update_at), 16);
    Put(twin, update_at, block, image, "boot-block update");
    update_at += kUpdate;
  }

  if (image.marker) {
    const CensusMarker& m = *image.marker;
    // The flag byte lies 26 bytes before the marker, so a smaller offset would wrap. The 34 bytes
    // cover marker offsets 6 to 39, which leaves room for the last word at 33.
    if (m.offset < kMarkerFlagsBefore || m.bytes_after_marker.size() != 34)
      Fail(image, "marker record");
    // The words themselves win over the bytes after the marker, where a run
    // of letters in them was masked.
    auto after = m.bytes_after_marker;
    // Offsets from the marker become indices by taking off 6: the page word goes to index 2 and
    // the microcode pointer to index 27.
    StoreLe16(after, kPageWordAt - kMarkerFieldsAt, m.page_word);
    StoreLe16(after, kAreaEndWordAt - kMarkerFieldsAt, m.area_end_word);
    StoreLe16(after, kBlockWordAt - kMarkerFieldsAt, m.block_word);
    StoreLe16(after, kMicrocodePointerAt - kMarkerFieldsAt, m.microcode_pointer);
    twin[m.offset - kMarkerFlagsBefore] = m.block_flag ? 0x02 : 0x00;
    Put(twin, m.offset,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("*BBSS*"), 6), image,
        "marker");
    Put(twin, m.offset + kMarkerFieldsAt, after, image, "marker record");
  }

  // These values are copied from the census, not computed over the twin's bytes, and go in last so
  // that nothing overwrites them.
  if (image.checksums) {
    if (image.checksums->byte_pair)
      Put(twin, image.checksums->byte_pair->offset, image.checksums->byte_pair->stored, image,
          "checksum pair");
    if (image.checksums->word)
      Put(twin, image.checksums->word->offset, image.checksums->word->stored, image,
          "checksum word");
  }
  return twin;
}

}  // namespace tolvex::test
