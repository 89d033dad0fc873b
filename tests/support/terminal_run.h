// Runs a program at a real pseudo-terminal (POSIX), for what only a terminal shows: escaping,
// the echo at a password prompt, an interrupt typed as Ctrl-C.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace vosk::testing {

struct TerminalRun {
  int exitStatus = -1;     // -1 when ended by a signal
  int signal = 0;          // the signal that ended it, or 0
  std::string output;      // standard output and error as the terminal got them
  bool echoAfter = false;  // the terminal echoes typing once the program has ended
};

// Starts `argv` (argv[0] the program's path) with standard input, output and error at a new
// pseudo-terminal whose controlling process it is, and `environment` added to its own. Once
// `waitFor` has appeared in its output (at once when empty), `type` is typed at the terminal.
// A program still running after a generous while is killed, so a fault cannot hang the test.
inline TerminalRun RunAtTerminal(
    const std::vector<std::string>& argv,
    const std::vector<std::pair<std::string, std::string>>& environment = {},
    const std::string& waitFor = {}, const std::string& type = {}) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  termios raw{};
  ::tcgetattr(slave, &raw);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // LF stays LF: the output is compared exactly
  ::tcsetattr(slave, TCSANOW, &raw);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    if (slave > 2) ::close(slave);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  bool typed = false;
  int status = 0;
  bool ended = false;
  // At most about 20 s of polls; the programs run take milliseconds.
  for (int round = 0; round < 400 && !ended; ++round) {
    pollfd wait{master, POLLIN, 0};
    if (::poll(&wait, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) run.output.append(buffer, static_cast<std::size_t>(got));
    }
    if (!typed && !type.empty() && run.output.find(waitFor) != std::string::npos) {
      typed = ::write(master, type.data(), type.size()) == static_cast<ssize_t>(type.size());
    }
    ended = ::waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  for (;;) {  // what it wrote just before it ended
    pollfd wait{master, POLLIN, 0};
    char buffer[4096];
    if (::poll(&wait, 1, 0) <= 0) break;
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  termios settings{};
  run.echoAfter = ::tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  ::close(slave);
  ::close(master);
  return run;
}

}  // namespace vosk::testing

#endif
