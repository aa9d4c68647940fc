// lzh-bench: the codec on its own, for benchmarks and interoperability tests.
//   lzh-bench pack IN OUT        writes a one-module archive of IN to OUT
//   lzh-bench unpack ARCHIVE OUT  decodes the first module of ARCHIVE to OUT
// Prints nothing on success.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "lzh/codec.h"
#include "lzh/module_codec.h"

namespace {

int Usage() {
  std::fputs("usage: lzh-bench pack IN OUT | lzh-bench unpack ARCHIVE OUT\n", stderr);
  return 2;
}

bool ReadAll(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool WriteAll(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

int Pack(const std::filesystem::path& in, const std::filesystem::path& out) {
  std::vector<std::uint8_t> data;
  if (!ReadAll(in, data)) {
    std::fprintf(stderr, "Can't open %s\n", in.c_str());
    return 1;
  }
  tolvex::CodecState codec;
  std::vector<std::uint8_t> archive =
      tolvex::EncodeModule(codec, data, {0x7000, 0}, in.filename().string());
  archive.push_back(0);  // the end mark of a one-module archive
  return WriteAll(out, archive) ? 0 : 1;
}

int Unpack(const std::filesystem::path& archive, const std::filesystem::path& out) {
  std::vector<std::uint8_t> bytes;
  if (!ReadAll(archive, bytes)) {
    std::fprintf(stderr, "Can't open %s\n", archive.c_str());
    return 1;
  }
  tolvex::CodecState codec;
  const tolvex::DecodedModule decoded = tolvex::DecodeModule(codec, bytes);
  if (!tolvex::RequireDecodedData(decoded, archive.string())) return 1;
  return WriteAll(out, decoded.data) ? 0 : 1;
}

int Run(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::string_view command = argv[1];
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
