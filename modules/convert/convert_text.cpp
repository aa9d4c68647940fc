// Plain text to MibDocument: lines of at most 78 characters, each closed by a
// 0 byte and starting at an even offset, followed by a table of line starts.
#include "modules/convert/convert_text.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "base/checked_io.h"
#include "base/new_file.h"

namespace tolvex {
namespace {

// "-MIB-" and thirteen fixed bytes the BIOS expects.
constexpr std::array<std::uint8_t, 18> kMibHeader = {'-',  'M',  'I',  'B',  '-',  0x0B,
                                                     0x0C, 0x01, 0x00, 0x03, 0x01, 0x04,
                                                     0x4E, 0x17, 0x05, 0x01, 0x04, 0x00};
constexpr std::size_t kTableOffsetField = 18;
constexpr std::size_t kEndOffsetField = 20;
constexpr std::uint32_t kTextStart = 22;
constexpr std::uint32_t kLineLength = 78;
constexpr std::uint32_t kTabStop = 8;
constexpr std::uint32_t kDocumentLimit = 0x20000;
// The BIOS keeps the line table in a 32 KB work area.
constexpr std::size_t kMaxLines = kMibMaxLines;

// An offset as the BIOS reads it: the low 16 bits, bit 0 standing for 64 KB.
std::uint16_t FarOffsetWord(std::uint32_t low_from, bool high) {
  return static_cast<std::uint16_t>((low_from & 0xFFFF) | (high ? 1 : 0));
}

struct MibWriter {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint32_t> line_starts{kTextStart};
  std::uint32_t column = 0;

  std::uint32_t Offset() const { return static_cast<std::uint32_t>(bytes.size()); }

  void CloseLine() {
    bytes.push_back(0);
    if (Offset() % 2 != 0) bytes.push_back(0);
    line_starts.push_back(Offset());
    column = 0;
  }

  // The byte at 0xFFFF of a long document is always 0.
  void PutRaw(std::uint8_t x) {
    if ((Offset() & 0xFFFF) == 0xFFFF) bytes.push_back(0);
    bytes.push_back(x);
    ++column;
  }

  void PutCharacter(std::uint8_t x) {
    if (column >= kLineLength) CloseLine();
    PutRaw(x);
  }

  void PutTab() {
    // Spaces up to the next column that is a multiple of 8.
    const std::uint32_t spaces = (column | (kTabStop - 1)) - column;
    for (std::uint32_t i = 0; i < spaces; ++i) {
      if (column >= kLineLength) CloseLine();  // keeps a line at 78 characters
      PutRaw(' ');
      if (column >= kLineLength) CloseLine();
    }
    PutCharacter(' ');
  }

  bool AtLimit() const { return Offset() + 2 * line_starts.size() >= kDocumentLimit; }
};

}  // namespace

Status ConvertText(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& document) {
  MibWriter mib;
  mib.bytes.assign(kMibHeader.begin(), kMibHeader.end());
  mib.bytes.resize(kTextStart, 0);

  bool stopped_by_limit = false;
  bool any_input = false;
  int last = -1;
  for (const std::uint8_t b : text) {
    if (mib.AtLimit()) {
      stopped_by_limit = true;
      break;
    }
    if (b == 0xFF) break;
    any_input = true;
    last = b;
    if (b == '\n') {
      mib.CloseLine();
    } else if (b == '\t') {
      mib.PutTab();
    } else {
      mib.PutCharacter(static_cast<std::uint8_t>(b));
    }
  }

  // A last line without a line feed is closed and listed like any other; a
  // line cut by the size limit has no end and is left out.
  std::size_t listed = mib.line_starts.size() - 1;
  if (!stopped_by_limit && any_input && last != '\n') {
    if (last != 0) mib.bytes.push_back(0);
    listed = mib.line_starts.size();
  }

  if (listed > kMaxLines) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "the text has more than %zu lines, the most a MIB document's line table holds",
                  kMaxLines);
    return Failure(text);
  }

  const std::uint32_t table = mib.Offset();
  for (std::size_t i = 0; i < listed; ++i) {
    const std::uint32_t start = mib.line_starts[i];
    const std::uint16_t word = FarOffsetWord(start, start >= 0x10000);
    mib.bytes.push_back(static_cast<std::uint8_t>(word));
    mib.bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  const bool high = table >= 0x10000;
  StoreLe16(mib.bytes, kTableOffsetField, FarOffsetWord(table, high));
  StoreLe16(mib.bytes, kEndOffsetField, FarOffsetWord(mib.Offset(), high));

  document = std::move(mib.bytes);
  return Ok();
}

}  // namespace tolvex
