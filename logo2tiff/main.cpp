// orbm2tiff: turns a logo file of any of its forms into a palette-colour TIFF
// (or, with --png, a PNG).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/standard_streams.h"
#include "logo2tiff/file_places.h"
#include "logo2tiff/logo_file.h"
#include "logo2tiff/png_output.h"
#include "logo2tiff/tiff_output.h"

namespace orbm2tiff {
namespace {

constexpr int kUsageStatus = 5;
constexpr int kFailureStatus = 1;

int Fail(const std::string& problem) {
  std::fprintf(stderr, "orbm2tiff: %s\n", problem.c_str());
  return kFailureStatus;
}

void PrintUsage(const char* program) { std::printf("Usage: %s in.orbm out.tiff\n", program); }

// What was asked for is done: the status is 0, as for any tool's --help.
int PrintHelp(const char* program) {
  PrintUsage(program);
  std::fputs(
      "Converts a BIOS logo file (256 or 16 colours, text cells, the emblem, a\n"
      "tagged BMP) into an uncompressed palette-colour TIFF; with out.tiff \"-\" the\n"
      "TIFF goes to standard output.\n"
      "  --png      write a PNG instead, in the colours the board shows\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "See orbm2tiff(1).\n",
      stdout);
  return 0;
}

int PrintVersion() {
  std::fputs("orbm2tiff " TOLVEX_VERSION
             "\n"
             "License: MIT\n"
             "This is free software: you are free to change and redistribute it. "
             "There is NO WARRANTY.\n",
             stdout);
  return 0;
}

int Run(int argc, char** argv) {
  // Over a file-size limit the write fails with EFBIG and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!tolvex::ReopenClosedStandardStreams()) return Fail("/dev/null could not be opened");
  const char* program = argc > 0 ? argv[0] : "orbm2tiff";
  if (argc == 2 && std::string_view(argv[1]) == "--help") return PrintHelp(program);
  if (argc == 2 && std::string_view(argv[1]) == "--version") return PrintVersion();
  // --png before the two names: a PNG in place of the TIFF.
  const bool png = argc == 4 && std::string_view(argv[1]) == "--png";
  const int first = png ? 2 : 1;
  if (argc != first + 2) {
    PrintUsage(program);
    return kUsageStatus;
  }
  const OutputPlace place = ChooseOutputPlace(argv[first], argv[first + 1]);
  if (!place.problem.empty()) return Fail(place.problem);
  const LogoRead read = ReadLogoFile(argv[first]);
  if (!read.problem.empty()) return Fail(read.problem);
  const std::string problem = png                     ? WritePng(read.logo, place)
                              : place.standard_output ? WriteTiffToStandardOutput(read.logo)
                                                      : WriteTiff(read.logo, place.path);
  if (!problem.empty()) return Fail(problem);
  return 0;
}

// Help or usage that never reached its reader is no success.
int EndOutput(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  const int error = errno;
  std::fprintf(stderr, "orbm2tiff: standard output: write error%s%s\n", error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return kFailureStatus;
}

}  // namespace
}  // namespace orbm2tiff

int main(int argc, char** argv) { return orbm2tiff::EndOutput(orbm2tiff::Run(argc, argv)); }
