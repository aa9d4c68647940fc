/*
 * Reports the header problems of a ROM about to be added and makes copies with one byte corrected.
 * CheckAddedRom prints the notices and returns the fix, if any; a caller passes that fix to
 * WriteFixedCopy for a named file or to FixedCopy for an unnamed one. Both copy first and then
 * patch through PatchByte, so the source is only read.
 */
#include "modules/rom_payload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/checked_io.h"
#include "base/console.h"
#include "image/chain.h"
#include "modules/file_bytes.h"

namespace tolvex {
namespace {

std::string FixText(const RunContext& run, const std::string& name, const RomSumFix& fix) {
  char text[160];
  std::snprintf(text, sizeof text, "byte %04zXh of the copy that is added %s from %02Xh to %02Xh",
                fix.offset, run.dry_run ? "would change" : "changed", fix.old_value, fix.new_value);
  return "--fix-rom-checksum: " + std::string(text) + " (" + name + " itself stays as it is)";
}

// Overwrites one byte in place, so the length stays the same. The stream is left at position 0,
// ready for FixedCopy's caller to read from the start.
Status PatchByte(std::FILE* file, const RomSumFix& fix) {
  SeekOrStop(file, static_cast<long long>(fix.offset));
  const std::uint8_t value = fix.new_value;
  WriteOrStop(&value, 1, file);
  FlushOrStop(file);
  SeekOrStop(file, 0);
  return Ok();
}

}  // namespace

std::optional<RomSumFix> CheckAddedRom(RunContext& run, std::FILE* file, const std::string& name,
                                       SlotKind kind) {
  // Every fact of a ROM lies within the most its size byte can declare.
  const std::vector<std::uint8_t> rom = ReadPrefix(file, kMaxDeclaredRomBytes);
  const std::optional<RomSumFix> fix =
      run.fix_rom_checksum ? RomChecksumFix(rom) : std::optional<RomSumFix>();
  const std::string shown = PrintableName(name);
  for (const RomProblem& p : RomProblems(ReadRomFacts(rom), kind)) {
    // Only the checksum notice changes its advice, and only when a fix exists; other problems keep
    // their own text.
    const std::string what = p.check == "checksum" && fix ? FixText(run, shown, *fix) : p.fix;
    ConsolePrintf("Notice: %s: %s: %s; %s\n", shown.c_str(), p.check.c_str(), p.fact.c_str(),
                  what.c_str());
  }
  return fix;
}

Status WriteFixedCopy(const std::string& from, const RomSumFix& fix, const std::string& copy_path) {
  if (Status copied = CopyFileTail(from, 0, copy_path); !copied) return copied;
  // Reopened without following a link planted in the meantime, as every
  // work file is made.
  const int fd = open(copy_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  // When open fails, fd is -1 and fdopen is not called, so errno still holds the reason from open.
  const FileHandle copy(fd >= 0 ? fdopen(fd, "r+b") : nullptr);
  if (!copy) {
    // Taken before close, which may overwrite errno.
    const std::string why = std::strerror(errno);
    // A failed fdopen does not take over the descriptor, so it has to be closed here.
    if (fd >= 0) close(fd);
    return Failure("Can't open " + copy_path + ": " + why);
  }
  return PatchByte(copy.get(), fix);
}

FileHandle FixedCopy(std::FILE* from, const RomSumFix& fix) {
  FileHandle copy(std::tmpfile());
  if (!copy) return nullptr;
  // The stream may stand anywhere after earlier reads; without the rewind the copy would lack its
  // beginning and fix.offset would hit the wrong byte.
  SeekOrStop(from, 0);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    const std::size_t got = ReadOrStop(piece.data(), piece.size(), from);
    if (got == 0) break;
    WriteOrStop(piece.data(), got, copy.get());
  }
  if (!PatchByte(copy.get(), fix)) return nullptr;
  return copy;
}

}  // namespace tolvex
