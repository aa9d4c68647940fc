// Remakes the seeds of fuzz-image: one builder image per layout shape, the
// image itself as the input (inputs map onto images byte for byte).
//   seed-recipe-image fuzz/corpus/image
#include <cstdio>
#include <exception>
#include <filesystem>

#include "fuzz/corpus/image/shapes.h"
#include "tests/support/run_tool.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed-recipe-image DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  for (const auto& [name, recipe] : tolvex::fuzz_seeds::ImageShapes()) {
    try {
      tolvex::test::WriteFileBytes(dir / name, tolvex::test::BuildTestImage(recipe));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      return 1;
    }
  }
  return 0;
}
