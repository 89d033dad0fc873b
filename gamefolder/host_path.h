// From a path in the game's terms to a path on a host whose file names are case-sensitive.
#pragma once

#include <string>
#include <string_view>

namespace vosk {

// The host path of `gameRelative` below the host folder `hostBase`. `gameRelative` holds
// components separated by '\' or '/' in the game's code page; they become UTF-8 on the
// host. Each component is matched exactly first, then without regard to case (the first
// such name in byte order when several match); from the first component that matches
// nothing on, the rest is kept as spelled, so a file created there gets that name.
std::string ResolveBelowHostFolder(const std::string& hostBase, std::string_view gameRelative);

}  // namespace vosk
