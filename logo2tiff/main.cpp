// orbm2tiff: turns a logo file of any of its forms into a palette-colour TIFF.
#include <cstdio>
#include <string_view>

#include "logo2tiff/logo_file.h"
#include "logo2tiff/standard_streams.h"
#include "logo2tiff/tiff_output.h"

namespace orbm2tiff {
namespace {

constexpr int kUsageStatus = 5;
constexpr int kFailureStatus = 1;

int Fail(const std::string& problem) {
  std::fprintf(stderr, "orbm2tiff: %s\n", problem.c_str());
  return kFailureStatus;
}

void PrintVersion() {
  std::fputs("orbm2tiff " TOLVEX_VERSION
             "\n"
             "License: MIT\n"
             "This is free software: you are free to change and redistribute it. "
             "There is NO WARRANTY.\n",
             stdout);
}

int Run(int argc, char** argv) {
  if (!ReopenClosedStandardStreams()) return Fail("/dev/null could not be opened");
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    PrintVersion();
    return 0;
  }
  if (argc != 3) {
    std::printf("Usage: %s in.orbm out.tiff\n", argc > 0 ? argv[0] : "orbm2tiff");
    return kUsageStatus;
  }
  const LogoRead read = ReadLogoFile(argv[1]);
  if (!read.problem.empty()) return Fail(read.problem);
  if (std::string problem = WriteTiff(read.logo, argv[2]); !problem.empty()) return Fail(problem);
  return 0;
}

}  // namespace
}  // namespace orbm2tiff

int main(int argc, char** argv) { return orbm2tiff::Run(argc, argv); }
