// The process's console text, one rule on every platform: the command line and standard input
// are read as Unicode (UTF-8 in the program), and standard output and error are UTF-8 with LF
// line ends. On Windows that takes the wide command line, the console's wide input and output
// calls at a console, and binary mode for a pipe or a file; elsewhere the bytes pass as they are.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::cli {

class Sink;

// The program's arguments, argv[0] first, as UTF-8. On Windows they are taken from the wide
// command line, so no character is lost to the system's code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// For as long as it lives, std::cin, std::cout and std::cerr follow the rule above. Made once
// in main; on leaving it flushes the output and puts the streams back.
class ConsoleText {
 public:
  ConsoleText();
  ~ConsoleText();
  ConsoleText(const ConsoleText&) = delete;
  ConsoleText& operator=(const ConsoleText&) = delete;

 private:
  struct Streams;
  std::unique_ptr<Streams> streams_;
};

// True when standard input is a terminal the user types at: on Windows a console (NUL, a
// character device too, is none), elsewhere a tty.
bool StandardInputIsTerminal();

// A line of standard input as UTF-8: a byte-order mark before it is dropped. On Windows a line
// that is not valid UTF-8 (cmd's echo, a file saved as ANSI) is text in the console's input
// code page (GetConsoleCP), else in the ANSI code page (GetACP); elsewhere it is kept as it is,
// for the text rule to refuse.
std::string InputLineAsUtf8(std::string_view line);

// One line of `in`, CR/LF stripped, as InputLineAsUtf8 gives it; nullopt at the end of the
// input. When `in` is the
// process's standard input and that is a terminal, typing is not echoed and `prompt` is
// shown on `err` first; the echo comes back on every way out, an interrupt (Ctrl-C), a hang-up
// or a termination included, before the signal takes its usual course. A failed read throws
// FileError ("cannot read standard input: ...") with the system's reason.
std::optional<std::string> ReadSecretLine(std::istream& in, Sink& err, const std::string& prompt);

}  // namespace vosk::cli
