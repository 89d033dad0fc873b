// File bytes <-> QString through the files' codec (the system's code page, every byte kept).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace vosk {

QString ToQString(std::string_view bytes);
// Characters the code page cannot hold become '?'.
std::string ToBytes(const QString& text);

}  // namespace vosk
