#include "cli/terminal.h"

#include <iostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace vosk::cli {
namespace {

// Turns the terminal's echo off for as long as it lives; does nothing when standard input
// is not a terminal (a pipe, a file, a test's stream).
class EchoOff {
 public:
  EchoOff() {
#ifdef _WIN32
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    if (input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &saved_)) {
      active_ = SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
#else
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  ~EchoOff() {
    if (!active_) return;
#ifdef _WIN32
    SetConsoleMode(input_, saved_);
#else
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  bool active() const {
    return active_;
  }

 private:
  bool active_ = false;
#ifdef _WIN32
  HANDLE input_ = INVALID_HANDLE_VALUE;
  DWORD saved_ = 0;
#else
  termios saved_{};
#endif
};

}  // namespace

std::optional<std::string> ReadSecretLine(std::istream& in, std::ostream& err,
                                          const std::string& prompt) {
  std::string line;
  bool got = false;
  if (&in == &std::cin) {
    EchoOff echoOff;
    if (echoOff.active()) err << prompt << std::flush;
    got = static_cast<bool>(std::getline(in, line));
    if (echoOff.active()) err << "\n";
  } else {
    got = static_cast<bool>(std::getline(in, line));
  }
  if (!got) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return line;
}

}  // namespace vosk::cli
