// A large image whose first module begins at an odd offset: the word sum
// counts pairs from there, the checksum word and block lie at even offsets,
// so no checksum word can balance it. Such an image is listed, never written.
#include <gtest/gtest.h>

#include "image/layout.h"
#include "tests/image/image_fixture.h"

namespace tolvex::test {
namespace {

TEST(OddFirstModule, LayoutIsNotWritable) {
  for (std::uint8_t flags : {0, 2}) {
    SCOPED_TRACE(flags ? "checksum block" : "checksum word");
    TestImageSpec recipe;
    recipe.size = kSize512K;
    recipe.first_module = 0x621;
    recipe.flags = flags;
    OpenedImage opened(BuildTestImage(recipe));
    EXPECT_EQ(opened.layout.first_module, 0x621u);
    EXPECT_FALSE(opened.layout.writable);
    EXPECT_NE(opened.layout.problem.find("odd offset"), std::string::npos) << opened.layout.problem;
  }
}

TEST(OddFirstModule, EvenFirstModuleStaysWritable) {
  TestImageSpec recipe;
  recipe.size = kSize512K;
  recipe.first_module = 0x620;
  OpenedImage opened(BuildTestImage(recipe));
  EXPECT_TRUE(opened.layout.writable) << opened.layout.problem;
}

}  // namespace
}  // namespace tolvex::test
