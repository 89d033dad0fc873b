// UTF-8 and the system's wide (UTF-16) strings, for the Windows calls that take them. Defined
// with the Windows file layer; there is no such thing elsewhere.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace vosk {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace vosk
#endif
