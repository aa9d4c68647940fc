// Helpers of the codec tests: generated data, hand-built bit streams and
// archives, and running the codec in a scratch directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "lzh/codec.h"
#include "lzh/lh5_decoder.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"
#include "lzh/module_id.h"
#include "tests/support/run_tool.h"

// A codec call that must take its fatal path. Run in a child that ends as
// the front end does (message on standard output, status 1), so the files
// left afterwards are those of a real fatal run; the message is matched on
// standard error.
#define EXPECT_FATAL(statement, message)                \
  EXPECT_EXIT(                                          \
      {                                                 \
        std::fflush(stdout);                            \
        dup2(STDERR_FILENO, STDOUT_FILENO);             \
        try {                                           \
          statement;                                    \
        } catch (const tolvex::FatalException& fatal) { \
          std::printf("%s\n", fatal.what());            \
          std::fflush(stdout);                          \
          std::exit(1);                                 \
        }                                               \
        std::exit(0);                                   \
      },                                                \
      testing::ExitedWithCode(1), message)

namespace tolvex::test {

using Bytes = std::vector<std::uint8_t>;

// Deterministic pseudo-random bytes.
Bytes RandomBytes(std::uint32_t seed, std::size_t size);
Bytes RepeatedByte(std::uint8_t value, std::size_t size);
// Text-like bytes: words from a small vocabulary, so that matches abound.
Bytes TextLike(std::uint32_t seed, std::size_t size);
Bytes Concat(std::initializer_list<Bytes> parts);

// MSB-first bit string built by fields, as the encoder writes them.
struct BitString {
  std::vector<bool> bits;
  BitString& Put(unsigned width, std::uint32_t value);
  // Groups of '0'/'1' characters; blanks separate groups for readability.
  BitString& Put(std::string_view pattern);
  // Pads with zero bits to a whole byte.
  Bytes ToBytes() const;
};

// A one-module archive: header, data, end byte.
Bytes MakeArchive(std::string_view method, const Bytes& data, std::uint32_t unpacked_size,
                  std::uint16_t data_crc, std::string_view name = "x");

std::uint16_t Crc(const Bytes& bytes);

// Decodes the first module of archive bytes in memory with the internal
// decoder (no exit on failure).
struct MemoryDecode {
  DecodeStatus status = DecodeStatus::kOk;
  Bytes out;
  std::uint16_t crc = 0;
};
MemoryDecode DecodeArchiveBytes(const Bytes& archive);

// A test whose current directory is a fresh scratch directory.
class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ScratchDir dir;

 private:
  std::filesystem::path previous_;
};

// The one-module archive (module and end mark) of bytes, stored under name
// with the given module ID string.
Bytes CompressBytes(CodecState& codec, const Bytes& data, const std::string& name = "input.bin",
                    const std::string& module_id_string = "7000:0");

// The data of the archive's module, which must decode with its CRC.
Bytes ExtractArchive(CodecState& codec, const Bytes& archive);

// The header of an archive in bytes.
ModuleHeader ArchiveHeader(const Bytes& archive);
// The packed data of an archive's first module.
Bytes ArchiveData(const Bytes& archive);

}  // namespace tolvex::test
