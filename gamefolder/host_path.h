// From a path in the game's terms to a path on a host whose file names are case-sensitive.
#pragma once

#include <string>
#include <string_view>

#include "gamefolder/codepage.h"

namespace vosk {

// The host path of `gameRelative` below the host folder `hostBase`. `gameRelative` holds
// components separated by '\' or '/' in the game's code page (`codec`); they become UTF-8 on
// the host. Each component is matched exactly first, then without regard to case (the first
// such name in byte order when several match); from the first component that matches
// nothing on, the rest is kept as spelled, so a file created there gets that name.
std::string ResolveBelowHostFolder(const std::string& hostBase, std::string_view gameRelative,
                                   const Codec& codec);

// A path below a root (a drive's "C:\", or a share's "\\server\share" whose two names are
// the first `rootComponents`) with "." and ".." resolved as Windows resolves them, by the
// text alone: "." is dropped, ".." drops the component before it and never climbs above the
// root. Empty components go too; the rest are joined with '\'. Done before a path is
// mapped to the host, where a ".." would climb out of the drive's folder.
std::string ResolveDotComponents(std::string_view belowRoot, std::size_t rootComponents = 0);

}  // namespace vosk
