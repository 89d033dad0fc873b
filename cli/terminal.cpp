#include "cli/terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <streambuf>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#else
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "cli/output.h"
#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/wide_text.h"

namespace vosk::cli {
namespace {

#ifndef _WIN32
// The terminal's settings while the echo is off, for a signal that ends the program meanwhile.
termios echoSaved{};
volatile sig_atomic_t echoIsOff = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction echoPrevious[std::size(kEndingSignals)];

// Puts the echo back, then lets the signal do what it would have done (tcsetattr and raise are
// safe in a handler).
void RestoreEchoAndRaise(int signal) {
  if (echoIsOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &echoSaved);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) ::sigaction(signal, &echoPrevious[i], nullptr);
  }
  ::raise(signal);
}
#endif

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
      echoSaved = saved_;
      echoIsOff = 1;
      struct sigaction restore {};
      restore.sa_handler = RestoreEchoAndRaise;
      sigemptyset(&restore.sa_mask);
      for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        ::sigaction(kEndingSignals[i], &restore, &echoPrevious[i]);
      }
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
      if (!active_) Release();
    }
#endif
  }
  ~EchoOff() {
    if (!active_) return;
#ifdef _WIN32
    SetConsoleMode(input_, saved_);
#else
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    Release();
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  bool active() const {
    return active_;
  }

 private:
#ifndef _WIN32
  static void Release() {
    echoIsOff = 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &echoPrevious[i], nullptr);
    }
  }
#endif
  bool active_ = false;
#ifdef _WIN32
  HANDLE input_ = INVALID_HANDLE_VALUE;
  DWORD saved_ = 0;
#else
  termios saved_{};
#endif
};

#ifdef _WIN32

// How much of `text` ends with a whole UTF-8 character: a character cut by the buffer waits
// for its other bytes.
std::size_t WholeCharacters(std::string_view text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// Standard output or error at a console: UTF-8 written as UTF-16 through WriteConsoleW, a
// line at a time as a terminal would.
class ConsoleOutput : public std::streambuf {
 public:
  explicit ConsoleOutput(HANDLE console) : console_(console) {}
  ~ConsoleOutput() override { sync(); }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    pending_ += traits_type::to_char_type(ch);
    if (ch == '\n' && sync() != 0) return traits_type::eof();
    return ch;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (pending_.find('\n') != std::string::npos && sync() != 0) return 0;
    return count;
  }

  int sync() override {
    const std::size_t whole = WholeCharacters(pending_);
    const std::wstring wide = Utf8ToWide(std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    std::size_t at = 0;
    while (at < wide.size()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      if (!::WriteConsoleW(console_, wide.data() + at, chunk, &written, nullptr) || written == 0) {
        return -1;
      }
      at += written;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// Standard input at a console: what the user types, read as UTF-16 through ReadConsoleW and
// handed on as UTF-8 lines ending LF. A line that starts with Ctrl+Z ends the input, as it
// does for the system's own programs.
class ConsoleInput : public std::streambuf {
 public:
  explicit ConsoleInput(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (ended_) return traits_type::eof();
    wchar_t buffer[1024];
    DWORD got = 0;
    if (!::ReadConsoleW(console_, buffer, static_cast<DWORD>(std::size(buffer)), &got, nullptr) ||
        got == 0 || buffer[0] == 0x1A) {
      ended_ = true;
      return traits_type::eof();
    }
    line_ = WideToUtf8(std::wstring_view(buffer, got));
    if (line_.size() >= 2 && line_.compare(line_.size() - 2, 2, "\r\n") == 0) {
      line_.erase(line_.size() - 2, 1);
    }
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  HANDLE console_;
  std::string line_;
  bool ended_ = false;
};

// The console behind a standard handle, or nullptr for a pipe, a file or no handle at all.
HANDLE ConsoleOf(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) {
    return nullptr;
  }
  return handle;
}

#endif

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<Utf8Char> decoded = DecodeUtf8(text.substr(at));
    if (!decoded) return false;
    at += decoded->length;
  }
  return true;
}

}  // namespace

bool StandardInputIsTerminal() {
#ifdef _WIN32
  // _isatty says yes for every character device, NUL among them; only a console has a mode.
  const HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
#else
  return ::isatty(STDIN_FILENO) != 0;
#endif
}

std::string InputLineAsUtf8(std::string_view line) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (IsValidUtf8(line)) return std::string(line);
#ifdef _WIN32
  UINT codePage = ::GetConsoleCP();
  if (codePage == 0) codePage = ::GetACP();
  if (line.size() > 0x7FFFFFFF) return std::string(line);
  const int size = static_cast<int>(line.size());
  const int length = ::MultiByteToWideChar(codePage, 0, line.data(), size, nullptr, 0);
  if (length > 0) {
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, line.data(), size, wide.data(), length);
    return WideToUtf8(wide);
  }
#endif
  return std::string(line);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide) {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(WideToUtf8(wide[i]));
    ::LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

struct ConsoleText::Streams {
#ifdef _WIN32
  std::unique_ptr<std::streambuf> in, out, err;
  std::streambuf* savedIn = nullptr;
  std::streambuf* savedOut = nullptr;
  std::streambuf* savedErr = nullptr;
#endif
};

ConsoleText::ConsoleText() : streams_(std::make_unique<Streams>()) {
#ifdef _WIN32
  // A pipe or a file gets the bytes exactly: no CR added before LF.
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE)) {
    streams_->out = std::make_unique<ConsoleOutput>(console);
    streams_->savedOut = std::cout.rdbuf(streams_->out.get());
  }
  if (HANDLE console = ConsoleOf(STD_ERROR_HANDLE)) {
    streams_->err = std::make_unique<ConsoleOutput>(console);
    streams_->savedErr = std::cerr.rdbuf(streams_->err.get());
  }
  if (HANDLE console = ConsoleOf(STD_INPUT_HANDLE)) {
    streams_->in = std::make_unique<ConsoleInput>(console);
    streams_->savedIn = std::cin.rdbuf(streams_->in.get());
  }
#endif
}

ConsoleText::~ConsoleText() {
#ifdef _WIN32
  std::cout.flush();
  std::cerr.flush();
  if (streams_->out) std::cout.rdbuf(streams_->savedOut);
  if (streams_->err) std::cerr.rdbuf(streams_->savedErr);
  if (streams_->in) std::cin.rdbuf(streams_->savedIn);
#endif
}

std::optional<std::string> ReadSecretLine(std::istream& in, Sink& err, const std::string& prompt) {
  std::string line;
  bool got = false;
  errno = 0;
  if (&in == &std::cin) {
    EchoOff echoOff;
    if (echoOff.active()) {
      err << prompt;
      err.Flush();
    }
    got = static_cast<bool>(std::getline(in, line));
    if (echoOff.active()) err << "\n";
  } else {
    got = static_cast<bool>(std::getline(in, line));
  }
  // A read that failed is no end of the input: a line cut short by it is not taken either.
  const int error = errno;
  if (in.bad() || (&in == &std::cin && std::ferror(stdin))) {
    throw FileError("cannot read", "standard input",
                    error ? SystemReason(error) : std::string("read error"));
  }
  if (!got) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return InputLineAsUtf8(line);
}

}  // namespace vosk::cli
