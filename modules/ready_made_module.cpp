#include "modules/ready_made_module.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "base/hex_text.h"
#include "lzh/module_codec.h"
#include "lzh/module_header.h"

namespace tolvex {
namespace {

// H does not count the size and sum bytes in front of the method, hence the 2.
constexpr std::size_t kLongestHeader = kMaxHeaderSize + 2;

std::string Hex4(std::uint16_t value) { return HexDigits(value, 4) + "h"; }

}  // namespace

Status CheckReadyMadeData(CodecState& codec, std::span<const std::uint8_t> file) {
  const DecodedModule decoded = DecodeModule(codec, file);
  if (!decoded.header || decoded.header_status != HeaderStatus::kModule)
    return Failure(
        std::string("its header cannot be read (") +
        HeaderStatusMessage(decoded.header ? HeaderStatus::kSumError : decoded.header_status) +
        ")");
  if (decoded.too_large) return Failure("its unpacked size is not believable");
  if (!decoded.Decoded())
    return Failure(std::string("its data cannot be decoded (") +
                   DecodeStatusMessage(decoded.data_status) + ")");
  if (!decoded.CrcHolds()) return Failure("its data does not match its CRC");
  return Ok();
}

bool IsStoredModule(std::span<const std::uint8_t> file) {
  return file.size() >= kMethodOffset + kMethodLength &&
         std::memcmp(file.data() + kMethodOffset, "-lh0-", kMethodLength) == 0;
}

Status CheckReadyMadeModule(std::span<const std::uint8_t> file,
                            std::optional<std::uint16_t> required_id) {
  const std::span<const std::uint8_t> b = file.first(std::min(file.size(), kLongestHeader));
  if (b.size() < kNameOffset) return Failure("the file is shorter than a module header");
  const std::size_t h = b[kHeaderSizeOffset];
  if (h < kHeaderFixedSize + b[kNameLengthOffset])
    return Failure("the header is too short for its name");
  if (b.size() < h + 2) return Failure("the file is shorter than its header");
  if (b[kHeaderSumOffset] != HeaderSum(b.subspan(kMethodOffset, h)))
    return Failure("the header sum does not match");
  const char* method = reinterpret_cast<const char*>(b.data() + kMethodOffset);
  if (std::memcmp(method, "-lh0-", kMethodLength) != 0 &&
      std::memcmp(method, "-lh5-", kMethodLength) != 0)
    return Failure("the method is neither -lh0- nor -lh5-");
  const std::uint64_t extent = std::uint64_t{LoadLe32(b, kPackedSizeOffset)} + h + 3;
  if (file.size() < extent) return Failure("the file is shorter than the module");
  const std::uint16_t module_id = LoadLe16(b, kModuleIdOffset);
  if (required_id && module_id != *required_id)
    return Failure("its module ID " + Hex4(module_id) + " is not " + Hex4(*required_id));
  return Ok();
}

}  // namespace tolvex
