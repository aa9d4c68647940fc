// lzh-bench: the codec on its own, for benchmarks and interoperability tests.
//   lzh-bench pack IN OUT        writes a one-module archive of IN to OUT
//   lzh-bench unpack ARCHIVE OUT  decodes the first module of ARCHIVE to OUT
//                                (- for standard output)
// Prints nothing on success. Inputs are mapped and the unpack hands each
// decoded chunk to write(2) as it comes, as a tool for large files does: the
// figures are the codec's, not those of copies around it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "base/new_file.h"
#include "lzh/codec.h"
#include "lzh/codec_work.h"
#include "lzh/header_io.h"
#include "lzh/module_codec.h"
#include "lzh/module_decoder.h"

namespace {

int Usage() {
  std::fputs("usage: lzh-bench pack IN OUT | lzh-bench unpack ARCHIVE OUT|-\n", stderr);
  return 2;
}

// The bytes of a file, mapped for the rest of the run; none when they
// cannot be had.
std::optional<std::span<const std::uint8_t>> MapFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    close(fd);
    return std::span<const std::uint8_t>{};
  }
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return std::nullopt;
  return std::span<const std::uint8_t>{static_cast<const std::uint8_t*>(mapped), size};
}

bool WriteChunk(void* context, const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context)) == count;
}

// OUT, when it exists, must be a regular file (or a link to one) other than
// the input: a FIFO would block, a device be written over, and the input
// truncated under its own mapping.
bool OutputPlaceIsFine(const std::string& in, const std::string& out) {
  if (const tolvex::Status replaceable = tolvex::CheckReplaceable(out); !replaceable) {
    std::fprintf(stderr, "%s\n", replaceable.reason.c_str());
    return false;
  }
  struct stat a {
  }, b{};
  if (stat(in.c_str(), &a) == 0 && stat(out.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    std::fprintf(stderr, "%s is the input itself; name another file\n", out.c_str());
    return false;
  }
  return true;
}

// Straight to the file: no copy into a stream's buffer.
bool WriteChunkToFd(void* context, const std::uint8_t* bytes, std::size_t count) {
  const int fd = *static_cast<const int*>(context);
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::FILE* OpenOutput(const std::string& path) {
  std::FILE* output = std::fopen(path.c_str(), "wb");
  static char buffer[1 << 20];
  if (output != nullptr) std::setvbuf(output, buffer, _IOFBF, sizeof buffer);
  return output;
}

int Pack(const std::string& in, const std::string& out) {
  const auto data = MapFile(in);
  if (!data) {
    std::fprintf(stderr, "Can't read %s\n", in.c_str());
    return 1;
  }
  tolvex::CodecState codec;
  const std::string name = in.substr(in.find_last_of('/') + 1);
  std::vector<std::uint8_t> archive = tolvex::EncodeModule(codec, *data, {0x7000, 0}, name);
  archive.push_back(0);  // the end mark of a one-module archive
  std::FILE* output = OpenOutput(out);
  if (output == nullptr || !WriteChunk(output, archive.data(), archive.size()) ||
      std::fclose(output) != 0) {
    std::fprintf(stderr, "Can't write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Unpack(const std::string& archive, const std::string& out) {
  const auto mapped = MapFile(archive);
  const std::span<const std::uint8_t> bytes = mapped.value_or(std::span<const std::uint8_t>{});
  tolvex::ModuleHeader header;
  if (tolvex::ReadHeaderBytes(bytes, header) != tolvex::HeaderStatus::kModule) {
    std::fprintf(stderr, "No module in %s\n", archive.c_str());
    return 1;
  }
  int fd = out == "-" ? STDOUT_FILENO : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "Can't write %s\n", out.c_str());
    return 1;
  }
  tolvex::CodecState codec;
  tolvex::CodecWork& work = tolvex::AcquireWork(codec);
  const tolvex::DecodeStatus status = tolvex::DecodeModuleData(
      work, bytes.subspan(std::size_t{header.header_size} + 2), header, WriteChunkToFd, &fd);
  const bool closed = close(fd) == 0;
  if (status != tolvex::DecodeStatus::kOk || !closed) {
    std::fprintf(stderr, "%s: %s\n", archive.c_str(),
                 closed ? tolvex::DecodeStatusMessage(status) : "Can't write");
    return 1;
  }
  if (work.counters.running_crc != header.data_crc) {
    std::fprintf(stderr, "CRC error in %s\n", archive.c_str());
    return 1;
  }
  return 0;
}

int Run(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string_view command = argv[1];
  const bool to_standard_output = command == "unpack" && std::string_view(argv[3]) == "-";
  if ((command == "pack" || command == "unpack") && !to_standard_output &&
      !OutputPlaceIsFine(argv[2], argv[3]))
    return 1;
  if (command == "pack") return Pack(argv[2], argv[3]);
  if (command == "unpack") return Unpack(argv[2], argv[3]);
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const tolvex::FatalException& fatal) {
    std::printf("%s\n", fatal.what());
    return 1;
  }
}
