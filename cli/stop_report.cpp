#include "cli/stop_report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "base/console.h"
#include "base/signal_cleanup.h"
#include "cli/json_document.h"

namespace tolvex {
namespace {

// A fixed buffer: the name must still be there when nothing can be allocated.
char g_committed[4096] = {};
bool g_json_owed = false;

constexpr const char kOutOfMemory[] = "Out of memory";

// Straight to the descriptor: stdio may need memory for a buffer.
void WriteRaw(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t put = write(fd, text, left);
    if (put <= 0) return;
    text += put;
    left -= static_cast<std::size_t>(put);
  }
}

void WriteOutOfMemoryDocument() {
  WriteRaw(STDOUT_FILENO, "{\n  \"schema_version\": 1,\n  \"error\": \"Out of memory\",\n");
  WriteRaw(STDOUT_FILENO,
           ImageCommitted() ? "  \"image_changed\": true,\n" : "  \"image_changed\": false,\n");
  WriteRaw(STDOUT_FILENO, "  \"exit_status\": 1\n}\n");
}

// What a stop without memory says: the document when one is owed, then the
// reason and what became of the image.
void SayOutOfMemory(int fd, bool prefixed) {
  if (g_json_owed && !JsonDocumentWritten()) {
    WriteOutOfMemoryDocument();
    fd = STDERR_FILENO;
    prefixed = true;
  }
  if (prefixed) WriteRaw(fd, "tolvex: ");
  WriteRaw(fd, kOutOfMemory);
  if (ImageCommitted()) {
    WriteRaw(fd, prefixed ? "; " : "\nStopped; ");
    WriteRaw(fd, g_committed);
    WriteRaw(fd, " was changed all the same");
    if (!prefixed) WriteRaw(fd, ".");
  } else if (prefixed) {
    WriteRaw(fd, "; the image was not changed");
  }
  WriteRaw(fd, "\n");
}

bool OutOfMemoryStop() {
  const std::exception_ptr active = std::current_exception();
  // No exception: the one being raised could not be allocated.
  if (!active) return true;
  try {
    std::rethrow_exception(active);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

[[noreturn]] void LastResortStop() {
  RemoveGuardedFiles();
  std::fflush(stdout);
  if (OutOfMemoryStop()) {
    SayOutOfMemory(STDERR_FILENO, true);
    _exit(1);
  }
  // Any other way here is a fault of the program itself: it stays an abort.
  WriteRaw(STDERR_FILENO, "tolvex: internal error; the run stopped\n");
  std::abort();
}

bool WordIs(const char* word, const char* wanted) { return std::strcmp(word, wanted) == 0; }

}  // namespace

void NoteCommittedImage(const std::string& image_name) {
  const std::size_t n = std::min(image_name.size(), sizeof g_committed - 1);
  std::memcpy(g_committed, image_name.data(), n);
  g_committed[n] = '\0';
}

void ForgetCommittedImage() { g_committed[0] = '\0'; }

bool ImageCommitted() { return g_committed[0] != '\0'; }

const char* CommittedImageName() { return g_committed; }

void NoteJsonDocumentOwed(bool owed) { g_json_owed = owed; }

int ReportFatal(const FatalException& fatal, bool output_failed) {
  // The working copy and every work file are gone by now: the image is as
  // it was, unless the stop came after the commit.
  ConsoleOnWriteFailure(nullptr);
  const ConsoleStream stream = output_failed ? ConsoleStream::kErr : ConsoleStream::kOut;
  ConsoleEndLine(stream);  // a release's open line is not glued to the reason
  ConsoleWrite(stream, fatal.message());
  ConsoleWrite(stream, "\n");
  if (ImageCommitted()) {
    // Fixed pieces: the stop may be one for want of memory.
    ConsoleWrite(stream, "Stopped; ");
    ConsoleWrite(stream, CommittedImageName());
    ConsoleWrite(stream, " was changed all the same.\n");
  } else if (!fatal.image().empty()) {
    // The first line is the codec's own; this one says what it was doing.
    if (fatal.subject().empty())
      ConsolePrintf(stream, "Stopped; %s was not changed.\n", fatal.image().c_str());
    else
      ConsolePrintf(stream, "Stopped while %s; %s was not changed.\n", fatal.subject().c_str(),
                    fatal.image().c_str());
  }
  ConsoleFlush();
  return 1;
}

int ReportOutOfMemory(bool output_failed) {
  ConsoleOnWriteFailure(nullptr);
  ConsoleEndLine(output_failed ? ConsoleStream::kErr : ConsoleStream::kOut);
  ConsoleFlush();
  std::fflush(stdout);
  SayOutOfMemory(output_failed ? STDERR_FILENO : STDOUT_FILENO, false);
  return 1;
}

void InstallLastResortStop(int argc, char** argv) {
  std::set_terminate(LastResortStop);
  // The long options are not read yet; a word "--json" among the leading
  // options asks for a document.
  g_json_owed = false;
  for (int i = 1; i < argc && argv[i] != nullptr && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    if (WordIs(argv[i], "--")) break;
    if (WordIs(argv[i], "--json")) g_json_owed = true;
  }
}

}  // namespace tolvex
