// File bytes <-> QString through the files' codec (the session's code page, every byte kept).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "gamefolder/codepage.h"

namespace vosk {

QString ToQString(std::string_view bytes, const Codec& codec);
// Characters the code page cannot hold become '?'.
std::string ToBytes(const QString& text, const Codec& codec);

}  // namespace vosk
