// A builder image written to a scratch directory and opened as the tool does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/image_bytes.h"
#include "image/layout.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_image.h"

namespace tolvex::test {

struct OpenedImage {
  ScratchDir dir;
  std::vector<std::uint8_t> original;
  ImageBytes image;
  ImageLayout layout;

  explicit OpenedImage(std::vector<std::uint8_t> bytes, const std::string& name = "bios.bin")
      : original(std::move(bytes)) {
    WriteFileBytes(dir / name, original);
    image = ImageInMemory(original, (dir / name).string());
    layout = LocateLayout(image);
  }
  std::vector<std::uint8_t> Bytes() {
    EXPECT_TRUE(FlushImage(image));
    return image.bytes;
  }
};

}  // namespace tolvex::test
