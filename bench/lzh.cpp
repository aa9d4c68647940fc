// lzh-bench: the codec on its own, for benchmarks and interoperability tests.
//   lzh-bench pack IN OUT        writes a one-module archive of IN to OUT
//   lzh-bench unpack ARCHIVE OUT  decodes the first module of ARCHIVE to OUT
// Prints nothing on success.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "lzh/codec.h"
#include "lzh/compress_driver.h"
#include "lzh/extract.h"

namespace {

int Usage() {
  std::fputs("usage: lzh-bench pack IN OUT | lzh-bench unpack ARCHIVE OUT\n", stderr);
  return 2;
}

int Pack(const std::filesystem::path& in, const std::filesystem::path& out) {
  // The archive is built in the current directory and renamed into place, so
  // work in the output's directory.
  std::error_code error;
  const std::string input = std::filesystem::absolute(in, error).string();
  const std::filesystem::path dir = out.parent_path();
  if (!dir.empty() && chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "Can't enter %s\n", dir.c_str());
    return 1;
  }
  tolvex::CodecState codec;
  codec.module_id_string = "7000:0";
  return tolvex::CompressToArchive(codec, input, out.filename().string(), false,
                                   in.filename().string())
             ? 0
             : 1;
}

int Unpack(const std::string& archive, const std::string& out) {
  tolvex::CodecState codec;
  return tolvex::ExtractFirstModule(codec, archive, out) ? 0 : 1;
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
