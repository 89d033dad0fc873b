// Reading a secret from the terminal without showing it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace vosk::cli {

// One line of `in`, CR/LF stripped; nullopt at the end of the input. When `in` is the
// process's standard input and that is a terminal, typing is not echoed and `prompt` is
// shown on `err` first.
std::optional<std::string> ReadSecretLine(std::istream& in, std::ostream& err,
                                          const std::string& prompt);

}  // namespace vosk::cli
