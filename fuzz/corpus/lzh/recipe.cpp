// Remakes the seeds of fuzz-lzh: one-module archives packed by the project's
// own codec (text, runs, noise, a single byte), and the text archive with its
// header rewritten as level 0 (the CRC right after the name).
//   seed-recipe-lzh fuzz/corpus/lzh
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lzh/codec.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Packed(const std::string& name, const Bytes& data) {
  tolvex::CodecState codec;
  Bytes archive = tolvex::EncodeModule(codec, data, {0x4012, 0}, name);
  archive.push_back(0);  // the end mark of a one-module archive
  return archive;
}

// Level 1 to level 0: no OS byte and no extension size after the CRC.
Bytes AsLevel0(Bytes archive) {
  const std::size_t h = archive[0];
  const std::size_t crc_at = 2 + h - 5;  // CRC, OS byte, extension size end the header
  archive.erase(archive.begin() + static_cast<std::ptrdiff_t>(crc_at + 2),
                archive.begin() + static_cast<std::ptrdiff_t>(crc_at + 5));
  archive[0] = static_cast<std::uint8_t>(h - 3);
  archive[tolvex::kLevelOffset] = 0;
  archive[1] = tolvex::HeaderSum({archive.data() + 2, h - 3});
  return archive;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed-recipe-lzh DIR\n");
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "Modules of the image, one after another.\n";
  Bytes runs(300, 'a');
  runs.insert(runs.end(), 200, 0xFF);
  runs.insert(runs.end(), 100, 0);
  std::mt19937 random(13);
  Bytes noise(300);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  const Bytes text_archive = Packed("text.txt", Bytes(text.begin(), text.end()));
  WriteAll(dir / "seed-text.lzh", text_archive);
  WriteAll(dir / "seed-runs.lzh", Packed("runs.bin", runs));
  WriteAll(dir / "seed-noise.lzh", Packed("noise.bin", noise));
  WriteAll(dir / "seed-tiny.lzh", Packed("t", Bytes{'x'}));
  WriteAll(dir / "seed-level0.lzh",
           AsLevel0(Packed("lz0.txt", Bytes(text.begin(), text.begin() + 29))));
  return text_archive.empty() ? 1 : 0;
}
