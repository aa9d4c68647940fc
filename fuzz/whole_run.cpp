// The whole run of tolvex, as its main makes it, on files: a fuzzed command
// line (long options, the read-only modes, the microcode options, the System
// BIOS options, --diff, option words), a fuzzed image, payload files under fuzzed names and
// fuzzed answers on standard input. The run's current directory is the
// scratch directory, which holds the image, the payload files and a
// directory "dir" with a file in it, and takes the work files, copies and
// outputs. Checks: the exit status is 0, 1 or 2; a
// mode that only reads (--dry-run, --verify, --list-roms, --diff,
// --extract-all, --microcode-list, --microcode-extract, the listing, help,
// a refused option) leaves the image as it was; no run leaves a copy of the
// image or a codec archive behind; nothing outside the scratch directory is
// written (the file layer stops on that).
//
// Input: text up to the first 0 byte: its first line the words after the
// program name (split at spaces; a first word "_last=NAME" is the
// environment's instead), its second the payload files' names (none:
// payload.bin), each NAME:LENGTH (decimal) but the last, which takes the rest of the
// payload; the rest standard input. Then one byte picks the image size
// (128K, 256K, 512K, 1M), then the image (erased flash after it when it is
// shorter), then the payload. An input whose words or answers could name
// a file outside the scratch directory (an absolute path, "..") is not run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/kinds.h"
#include "cli/long_options.h"
#include "cli/parameters.h"
#include "cli/run.h"
#include "fuzz/support/fatal.h"
#include "fuzz/support/image_input.h"
#include "fuzz/support/scratch_files.h"

namespace {

using tolvex::fuzz::Fault;
using Bytes = std::vector<std::uint8_t>;

constexpr char kImage[] = "image.bin";
constexpr char kDirectory[] = "dir";
constexpr char kFileInDirectory[] = "dir/file";
constexpr std::size_t kMaxWords = 24;
constexpr std::size_t kMaxPayload = 1 << 20;
constexpr std::size_t kMaxFiles = 4;

struct PayloadFile {
  std::string name;
  std::size_t length;
};

std::vector<std::string> Split(std::string_view text, char at) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == at) {
      parts.emplace_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  return parts;
}

bool EqualsBlind(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool OptionWord(const std::string& word) {
  return EqualsBlind(word, "/err") ||
         tolvex::LookupKind(tolvex::SplitGroupNumber(word).word) != tolvex::kNoKind;
}

// Whether the long option (without its value) takes the next word as its
// value.
bool TakesNextWord(std::string_view option) {
  for (const tolvex::LongOptionRow& row : tolvex::LongOptionTable()) {
    const bool named = option.size() > 2 ? option.substr(2) == row.name
                                         : row.letter != 0 && option[1] == row.letter;
    if (named) return !row.value_name.empty() && !row.value_name.starts_with("[=");
  }
  return false;
}

// Every file the run names lies in the scratch directory: no word climbs out
// (".."), and none is an absolute path; a word that begins with a slash is
// an option word, never a long option's value. The same for the answers.
bool StaysInside(const std::vector<std::string>& words, const std::string& answers) {
  bool value = false;
  for (const std::string& word : words) {
    if (word.find("..") != std::string::npos) return false;
    const bool is_value = std::exchange(value, false);
    if (!is_value && word.size() >= 2 && word[0] == '-') {
      const std::size_t equals = word.find('=');
      if (equals == std::string::npos)
        value = TakesNextWord(word);
      else if (word.compare(equals + 1, 1, "/") == 0)
        return false;
      continue;
    }
    if (word[0] == '/' && (is_value || !OptionWord(word))) return false;
  }
  for (const std::string& line : Split(answers, '\n'))
    if (line.find("..") != std::string::npos || line.rfind("/", 0) == 0) return false;
  return true;
}

struct Directory {
  int fd;
  ~Directory() {
    if (fd >= 0) close(fd);
  }
};

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name.find('/') == std::string::npos &&
         name.find("..") == std::string::npos;
}

// A copy of the image (".NAME.tolvex-XXXXXX") or a codec archive
// ("lzhXXXXXX") that the run did not take away.
void CheckNothingLeft(const std::vector<PayloadFile>& files) {
  for (const std::string& name : tolvex::fuzz::ScratchEntries()) {
    const auto given = [&](const PayloadFile& file) { return file.name == name; };
    if (name.rfind(".", 0) == 0 && name.find(".tolvex-") != std::string::npos &&
        std::none_of(files.begin(), files.end(), given))
      Fault("the run left %s behind", name.c_str());
    if (name.size() == 9 && name.rfind("lzh", 0) == 0 &&
        std::none_of(files.begin(), files.end(), given))
      Fault("the run left the codec's %s behind", name.c_str());
  }
}

// Whether the long options make a run that never writes the image: the
// microcode edits and the checksum pass change it unless they are a dry
// run, whatever else is given (--json among it).
bool OnlyReads(const std::vector<std::string>& words) {
  const tolvex::LongOptions o = tolvex::ReadLongOptions(words);
  if (!o.error.empty() || o.help || o.version || o.dry_run) return true;
  if (o.microcode_add || o.microcode_remove || o.rewrite_checksums || o.system_bios_replace ||
      o.set_bios_id)
    return false;
  if (o.verify || o.list_roms || o.diff || o.extract_all_dir || o.microcode_list ||
      o.microcode_extract || o.system_bios_extract)
    return true;
  // The listing document: the image name, at most "/D" after it.
  const std::size_t after = words.size() - std::min(o.rest, words.size());
  return o.json && (after == 1 || (after == 2 && EqualsBlind(words.back(), "/d")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  if (end == nullptr) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), end - data);
  const std::size_t first_line = std::min(text.find('\n'), text.size());
  std::vector<std::string> words;
  for (std::string& word : Split(text.substr(0, first_line), ' '))
    if (!word.empty()) words.push_back(std::move(word));
  if (words.size() > kMaxWords) return 0;
  std::string_view rest = text.substr(std::min(first_line + 1, text.size()));
  const std::size_t second_line = std::min(rest.find('\n'), rest.size());
  std::vector<PayloadFile> files;
  for (const std::string& entry : Split(rest.substr(0, second_line), ' ')) {
    if (entry.empty()) continue;
    // A colon in the name itself (i:\eprom\...) is followed by more than digits.
    const std::size_t colon = entry.rfind(':');
    const bool length = colon != std::string::npos && colon + 1 < entry.size() &&
                        entry.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    PayloadFile file{length ? entry.substr(0, colon) : entry, kMaxPayload};
    if (length) file.length = std::strtoul(entry.c_str() + colon + 1, nullptr, 10);
    if (!PlainName(file.name) || file.name == kDirectory || files.size() == kMaxFiles) return 0;
    files.push_back(file);
  }
  if (files.empty()) files.push_back({"payload.bin", kMaxPayload});
  const std::string answers(rest.substr(std::min(second_line + 1, rest.size())));
  std::string variable;
  if (!words.empty() && words.front().rfind("_last=", 0) == 0) {
    variable = words.front();
    words.erase(words.begin());
  }
  if (!StaysInside(words, answers) || variable.find('/') != std::string::npos ||
      variable.find("..") != std::string::npos)
    return 0;

  const std::uint8_t* binary = end + 1;
  const std::size_t binary_size = size - (binary - data);
  const std::size_t image_size =
      tolvex::fuzz::kImageSizes[binary_size > 0 ? binary[0] % tolvex::fuzz::kImageSizes.size() : 0];
  const std::size_t image_bytes = binary_size > 1 ? std::min(binary_size - 1, image_size) : 0;
  static Bytes image;  // kept: a fresh megabyte per input is slow
  tolvex::fuzz::ImageFromInput({binary + (binary_size > 0 ? 1 : 0), image_bytes}, image);
  image.resize(image_size, 0xFF);
  std::size_t payload_at = std::min<std::size_t>(binary_size, 1 + image_bytes);

  // The fuzzer's own directory, to come back to (opened before the scope,
  // which would send "." to the scratch directory).
  const Directory here{open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (here.fd < 0) Fault("the fuzzer's directory cannot be opened");
  tolvex::fuzz::ScratchScope scope;
  if (!tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath(kImage), image)) return 0;
  for (const PayloadFile& file : files) {
    const std::size_t n = std::min({file.length, kMaxPayload, binary_size - payload_at});
    // A name the file system refuses (too long) makes no run.
    if (file.name != kImage &&
        !tolvex::fuzz::WriteBytes(tolvex::fuzz::ScratchPath(file.name), {binary + payload_at, n}))
      return 0;
    payload_at += n;
  }
  // The run's own directory, as for a user in the image's folder (the
  // extract-all and microcode directories are made relative to it).
  if (chdir(tolvex::fuzz::ScratchDir().c_str()) != 0) Fault("no scratch directory");
  // A directory that is there already, with a file in it, for the names
  // that must not be one.
  if (mkdir(kDirectory, 0777) != 0 || !tolvex::fuzz::WriteBytes(kFileInDirectory, {}))
    Fault("no directory in the scratch directory");

  std::vector<std::string> args = {"tolvex"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (!variable.empty()) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::string input = answers;
  std::FILE* const in = fmemopen(input.data(), input.size(), "r");
  std::FILE* const saved_stdin = stdin;
  if (in != nullptr) stdin = in;
  const int status = tolvex::RunTolvex(static_cast<int>(args.size()), argv.data(), envp.data());
  stdin = saved_stdin;
  if (in != nullptr) std::fclose(in);
  if (fchdir(here.fd) != 0) Fault("the fuzzer's directory is gone");

  if (status < 0 || status > 2) Fault("exit status %d", status);
  CheckNothingLeft(files);
  if (OnlyReads(words)) {
    Bytes after;
    if (!tolvex::fuzz::ReadBytes(tolvex::fuzz::ScratchPath(kImage), after) || after != image)
      Fault("a run that only reads changed the image (status %d)", status);
  }
  return 0;
}
