// Line ends that the editor's key reader does not take for line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vosk::servercfg {

// The lines (counted from 1, every CR LF, CR and LF ending one, as a text editor counts them)
// that end with a LF not preceded by CR. The key reader joins such a line with the next.
std::vector<std::size_t> LoneLfLines(std::string_view text);

// The text with every lone LF made CR LF; every other byte as it was.
std::string WithCrLfLineEnds(std::string_view text);

}  // namespace vosk::servercfg
