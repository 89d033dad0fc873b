// Shell completion scripts for voskedit-cli, made from the command table.
#pragma once

#include <string>
#include <string_view>

namespace vosk::cli {

// The script for "bash", "zsh" or "fish"; empty for another shell.
std::string CompletionScript(std::string_view shell);

}  // namespace vosk::cli
