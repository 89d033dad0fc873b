// UTF-8 and the system's wide (UTF-16) strings, for the Windows calls that take them. Defined
// with the Windows file layer; used by the Windows files alone.
#pragma once

#include <string>
#include <string_view>

namespace vosk {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace vosk
