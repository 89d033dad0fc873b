// Runs the system's INI calls (GetPrivateProfileStringA / WritePrivateProfileStringA) on given
// file contents and prints what they give, so the editor's own INI layer can be held to them.
// A test tool, not part of the product. Built by the Windows build (or by hand:
//   x86_64-w64-mingw32-g++-posix -std=c++20 -static -o wine_probe.exe wine_probe.cpp)
// and run under wine64 with one case per line on standard input, fields separated by tabs:
//   read   BYTES  SECTION  KEY  [SIZE]      -> the value read and the count returned
//   write  BYTES  SECTION  KEY  VALUE       -> the file's bytes after the write
// BYTES is the file's content before the call ("-" for no file); every field takes the escapes
// \r \n \t \\ and \xHH. Each case prints one line, escaped the same way.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (const char next = text[++i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default:
        out += next;
    }
  }
  return out;
}

std::string Escape(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();  // an empty last field
  return fields;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // LF line ends, as on the host
  char folder[MAX_PATH];
  ::GetTempPathA(MAX_PATH, folder);
  std::string line;
  for (int number = 1; std::getline(std::cin, line); ++number) {
    // A file of its own for each case: the system may keep a file it has read in a cache.
    const std::string path = std::string(folder) + "wine_probe_" + std::to_string(number) + ".ini";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    if (f.size() < 4) {
      std::cout << "? " << line << "\n";
      continue;
    }
    ::DeleteFileA(path.c_str());
    if (f[1] != "-") {
      std::ofstream(path, std::ios::binary) << Unescape(f[1]);
    }
    const std::string section = Unescape(f[2]);
    const std::string key = Unescape(f[3]);
    if (f[0] == "read") {
      const DWORD size = f.size() > 4 ? std::stoul(f[4]) : 750;
      std::string buffer(size, '\0');
      const DWORD count = ::GetPrivateProfileStringA(section.c_str(), key.c_str(), "",
                                                     buffer.data(), size, path.c_str());
      std::cout << count << " " << Escape(buffer.substr(0, count)) << "\n";
    } else if (f[0] == "write" && f.size() > 4) {
      const BOOL done = ::WritePrivateProfileStringA(section.c_str(), key.c_str(),
                                                     Unescape(f[4]).c_str(), path.c_str());
      std::ifstream in(path, std::ios::binary);
      const std::string after((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
      in.close();
      std::cout << (done ? "" : "(failed) ") << Escape(after) << "\n";
    } else {
      std::cout << "? " << line << "\n";
    }
    ::DeleteFileA(path.c_str());
  }
  return 0;
}
