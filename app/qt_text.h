// File bytes <-> QString through the files' codec (the session's code page, every byte kept).
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "gamefolder/codepage.h"

namespace vosk {

QString ToQString(std::string_view bytes, const Codec& codec);
// Characters the code page cannot hold become '?' (for texts that are parsed, never stored).
std::string ToBytes(const QString& text, const Codec& codec);
// Text the user typed for a file: Refusal naming `what` and the first character the code page
// cannot hold (a secret's by its position alone), before anything is written.
std::string ToFileBytes(const QString& text, const Codec& codec, std::string_view what,
                        bool secret = false);

}  // namespace vosk
