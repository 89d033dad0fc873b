// Writes the shell completion scripts at build time: make-completions SHELL OUTPUT.
#include <fstream>
#include <iostream>

#include "cli/completions.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-completions bash|zsh|fish OUTPUT\n";
    return 2;
  }
  const std::string script = vosk::cli::CompletionScript(argv[1]);
  if (script.empty()) {
    std::cerr << "make-completions: no such shell " << argv[1] << "\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << script;
  return out.good() ? 0 : 1;
}
