#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The kit's executable run as a process of its own, for what only a whole
// process shows: how signals and closed pipes end it.
namespace orvalen::kit {

// The executable beside the tests' folder, or nothing when it was not built.
inline std::optional<std::string> builtKit() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto kit = self.parent_path().parent_path() / "orvalen-kit";
  if (error || ::access(kit.c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  return kit.string();
}

// In a forked child: becomes `executable` on `arguments`, or exits with
// `failed` when it cannot.
[[noreturn]] inline void execKit(const std::string& executable,
                                 const std::vector<std::string>& arguments, int failed) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  ::_exit(failed);
}

// A running kit: standard output into a pipe the test holds the reading end
// of (or -1), standard error into a file.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

// Starts `executable` on `arguments`. With `closedOutput` the pipe's reading
// end is closed before the child starts, as when the reader of a pipeline has
// gone; with `pipeRoom` the pipe holds that many bytes at most.
inline Child startKit(const std::string& executable, const std::vector<std::string>& arguments,
                      const std::string& errPath, bool closedOutput = false, int pipeRoom = 0) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return {};
  }
  if (pipeRoom > 0) {
    ::fcntl(ends[1], F_SETPIPE_SZ, pipeRoom);
  }
  if (closedOutput) {
    ::close(ends[0]);
    ends[0] = -1;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // The defaults a shell gives a command it starts.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      ::signal(signal, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
      ::_exit(98);
    }
    execKit(executable, arguments, 99);
  }
  ::close(ends[1]);
  return {child, ends[0]};
}

// The exit status, or 128 and the signal that ended the child.
inline int waitForKit(Child& child) {
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (child.out >= 0) {
    ::close(child.out);
    child.out = -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until `ready` holds, looking again every millisecond: the event is
// what the child leaves in its folder, and the bound only keeps a test that
// fails from hanging.
inline bool waitUntil(const std::function<bool()>& ready) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The names in `folder` that begin with a dot: the kit's temporary files.
inline std::vector<std::string> hiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace orvalen::kit
