// Writes the twin of a census image: make-twin image-NNN OUTPUT, or every
// twin into a directory: make-twin --all DIR (as image-NNN.bin).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tests/support/census_twin.h"
#include "tests/support/run_tool.h"

int main(int argc, char** argv) {
  using namespace tolvex::test;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-twin image-NNN OUTPUT\n       make-twin --all DIR\n");
    return 2;
  }
  try {
    const auto census = LoadCensus();
    if (std::string(argv[1]) == "--all") {
      std::filesystem::create_directories(argv[2]);
      for (const CensusImage& image : census)
        WriteFileBytes(std::filesystem::path(argv[2]) / (image.image + ".bin"), BuildTwin(image));
      return 0;
    }
    WriteFileBytes(argv[2], BuildTwin(CensusRecord(census, argv[1])));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-twin: %s\n", e.what());
    return 1;
  }
  return 0;
}
