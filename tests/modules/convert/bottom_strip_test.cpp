#include "modules/convert/bottom_strip.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvex {
namespace {

TEST(BottomStripTest, UsesOnlyIndicesZeroAndOneAndDrawsAFrame) {
  const auto& strip = BottomStrip();
  EXPECT_TRUE(std::all_of(strip.begin(), strip.end(), [](auto v) { return v <= 1; }));
  // Top and bottom rows stay clear; the frame lines run along rows 1 and 14.
  auto row = [&](std::size_t r) { return strip.begin() + static_cast<std::ptrdiff_t>(r * 640); };
  EXPECT_EQ(std::count(row(0), row(1), 1), 0);
  EXPECT_EQ(std::count(row(15), row(16), 1), 0);
  EXPECT_GT(std::count(row(1), row(2), 1), 600);
  EXPECT_GT(std::count(row(14), row(15), 1), 600);
}

}  // namespace
}  // namespace tolvex
