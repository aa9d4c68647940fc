/*
 * Runs a program with fork and execve and serves its three standard streams from one poll loop, so
 * that neither side stalls on a full output pipe. RunTool prepares the environment and arguments
 * before the fork, reads until both outputs close or the deadline passes, and then reaps the
 * child. The scratch directory and file helpers give tests a place for the run and a way to
 * compare what it left there.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace tolvex::test {
namespace {

std::vector<std::string> BuildEnvironment(const ToolOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Names set by the options are skipped here and added below, so none appears twice; a name
    // both set and unset ends up set.
    if (options.env.count(name) != 0) continue;
    if (std::find(options.unset_env.begin(), options.unset_env.end(), name) !=
        options.unset_env.end())
      continue;
    env.push_back(entry);
  }
  for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
  return env;
}

// Replaces the pipe with a pseudo-terminal: [0] the side read here, [1] the
// tool's standard output.
void OpenTerminal(int (&ends)[2]) {
  close(ends[0]);
  close(ends[1]);
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  termios raw{};
  if (slave < 0 || tcgetattr(slave, &raw) != 0) throw std::runtime_error("no pseudo-terminal");
  // Raw mode turns off output processing, which would otherwise turn each newline into CR LF.
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) throw std::runtime_error("no pseudo-terminal");
  ends[0] = master;
  ends[1] = slave;
}

}  // namespace

ToolRun RunTool(const std::string& binary, const std::vector<std::string>& args,
                const ToolOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  if (options.terminal_output) OpenTerminal(out_pipe);
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, which must not change or go away before execve. The
  // same holds for argv and argv_text.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text;
  argv_text.push_back(options.argv0.empty() ? binary : options.argv0);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The copies on 0, 1 and 2 are enough. If the child kept the write end of its own input pipe,
    // it would never see end of file there.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    for (int fd : options.closed_streams) close(fd);
    // The directory changes before execve, so a relative binary path is looked up from cwd. _exit
    // leaves the parent's exit handlers and buffered output, copied by fork, alone.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end of the output pipes, reading them would never reach end of
  // file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a tool that has already exited then fails with an error the loop handles, instead
  // of killing the test process. The setting stays in force after the call.
  signal(SIGPIPE, SIG_IGN);

  ToolRun run;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  int held_in_fd = -1;  // open but idle: the tool waits on it for the signal
  bool signalled = false;
  // With nothing to feed, closing the pipe gives the tool end of file at once; a run that waits
  // for a signal keeps it open instead.
  if (options.stdin_text.empty()) {
    if (options.signal != 0)
      held_in_fd = in_fd;
    else
      close(in_fd);
    in_fd = -1;
  }
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      fds[n] = {out_pipe[0], POLLIN, 0};
      out_i = n++;
    }
    if (err_open) {
      fds[n] = {err_pipe[0], POLLIN, 0};
      err_i = n++;
    }
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      in_i = n++;
    }
    // The 200 ms limit lets the deadline be checked even when the tool prints nothing.
    const int ready = poll(fds, n, 200);
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (ready <= 0) continue;
    char buffer[65536];
    auto drain = [&](int index, int fd, std::string& sink, bool& open) {
      // Any event leads to a read, a hang-up included: remaining data still comes out first, and
      // then 0 or an error marks the stream as closed. A Linux pseudo-terminal reports its closed
      // far side as an error.
      if (index < 0 || fds[index].revents == 0) return;
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0)
        open = false;
      else
        sink.append(buffer, static_cast<std::size_t>(got));
    };
    drain(out_i, out_pipe[0], run.out, out_open);
    drain(err_i, err_pipe[0], run.err, err_open);
    // Searches all output so far, so a text split between two reads is still found. The flag keeps
    // the signal to one.
    if (options.signal != 0 && !signalled &&
        run.out.find(options.signal_after) != std::string::npos) {
      kill(pid, options.signal);
      signalled = true;
    }
    if (in_i >= 0 && fds[in_i].revents != 0) {
      const ssize_t put =
          write(in_fd, options.stdin_text.data() + written, options.stdin_text.size() - written);
      // A failed write counts as finished, so the pipe is closed and no longer polled.
      if (put <= 0)
        written = options.stdin_text.size();
      else
        written += static_cast<std::size_t>(put);
      if (written >= options.stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  // Closed before waitpid, so that a tool still reading its input gets end of file and can end.
  if (in_fd >= 0) close(in_fd);
  if (held_in_fd >= 0) close(held_in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code form reports failure without throwing, as a destructor must not let an
  // exception out.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty; CompressedModuleBytes relies on this to notice a
  // missing archive.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

ToolOptions PlainRunIn(const ScratchDir& dir) {
  ToolOptions options;
  options.cwd = dir.path;
  options.unset_env = {"_last", "NO_COLOR"};
  return options;
}

std::vector<std::string> ListDirectory(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted for comparison.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tolvex::test
