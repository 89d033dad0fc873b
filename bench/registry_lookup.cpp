// The game's registry lookup on a Wine registry of real size.
//   bench_registry_lookup generate PREFIX [MEGABYTES] [without-game]
//                                                       writes PREFIX/system.reg (default 3 MB),
//                                                       with the game's key unless told not to
//   bench_registry_lookup lookup PREFIX                 prints the game folder, as the editor
//                                                       finds it
//   bench_registry_lookup repeat PREFIX N               N lookups in this process, time per lookup
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gamefolder/files.h"
#include "gamefolder/installation.h"

namespace {

// Small deterministic generator, so every run measures the same file.
class Random {
 public:
  // Steps a 64-bit linear congruential state, whose product wraps as unsigned arithmetic does, and
  // keeps the upper 31 bits, since the low ones repeat soonest. The result lies in 0 to `below` -
  // 1, so `below` must not be zero.
  unsigned Next(unsigned below) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>(state_ >> 33) % below;
  }

 private:
  // The fixed start value gives the same draws on each run; adding or moving a call to Next
  // changes the text generated after it.
  unsigned long long state_ = 0x5eed;
};

// AppendKey picks from this with Next(20), so that number has to follow the number of words here.
const char* const kWords[] = {"Microsoft", "Windows",  "CurrentVersion", "Explorer", "Fonts",
                              "Classes",   "Wine",     "Direct3D",       "Shell",    "Policies",
                              "Control",   "Session",  "Setup",          "Drivers",  "Services",
                              "Uninstall", "Internet", "Settings",       "Tcpip",    "Parameters"};

// `digits` lower-case hexadecimal digits of `value`, leading zeros kept.
std::string Hex(unsigned value, int digits) {
  // Filled from the right, stopping once only zeros are left: 0x2f in 4 digits gives 002f. A value
  // too wide for `digits` loses its high digits.
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
  }
  return text;
}

std::string Guid(Random& random) {
  std::string guid = "{";
  for (const int digits : {8, 4, 4, 4, 12}) {
    // Only the opening brace is there before the first group, so a dash goes before each later
    // one: 36 characters, 38 with the braces.
    if (guid.size() > 1) guid += '-';
    for (int d = 0; d < digits; ++d) guid += "0123456789abcdef"[random.Next(16)];
  }
  return guid + "}";
}

// Appends one key as the file's text has it: a header with path and number, a #time line, up to
// five values and an empty line. Backslashes in paths are doubled in the file itself, hence four
// of them in the source.
void AppendKey(std::string& out, Random& random, int serial) {
  const char* root = random.Next(3) == 0 ? "Software\\\\Classes\\\\CLSID\\\\"
                                         : "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\";
  out += '[';
  out += root;
  out +=
      random.Next(2) ? Guid(random) : std::string(kWords[random.Next(20)]) + std::to_string(serial);
  if (random.Next(2)) {
    out += "\\\\";
    out += kWords[random.Next(20)];
  }
  out += "] " + std::to_string(1703000000 + serial) + "\n#time=1da" +
         Hex(random.Next(0xfffffff), 13) + "\n";
  const unsigned values = random.Next(6);
  for (unsigned v = 0; v < values; ++v) {
    const std::string name = kWords[random.Next(20)];
    switch (random.Next(5)) {
      case 0:
        out += "@=\"C:\\\\windows\\\\system32\\\\" + name + std::to_string(v) + ".dll\"\n";
        break;
      case 1:
        out += "\"" + name + "\"=\"" + name + " " + kWords[random.Next(20)] + "\"\n";
        break;
      case 2:
        out += "\"" + name + "\"=dword:" + Hex(random.Next(0x7fffffff), 8) + "\n";
        break;
      case 3:
        out += "\"" + name + "\"=str(2):\"%SystemRoot%\\\\system32\\\\" + name + ".exe\"\n";
        break;
      default: {
        out += "\"" + name + "\"=hex:";
        const unsigned bytes = 8 + random.Next(60);
        for (unsigned b = 0; b < bytes; ++b) {
          out += Hex(random.Next(256), 2);
          // The line is continued after each 24th byte unless that byte is the last: 50 bytes
          // break after the 24th and the 48th, while 24 bytes stay on one line with no trailing
          // comma.
          if (b + 1 < bytes) out += (b % 24 == 23) ? ",\\\n  " : ",";
        }
        out += "\n";
      }
    }
  }
  out += "\n";
}

int Generate(const std::string& prefix, double megabytes, bool withGame) {
  // For 3 MB this is 3145728 bytes, and the keys before the game's place fill the text to 3051356.
  // Each loop stops at the first key that reaches its mark, so the file can end up a little larger
  // than asked.
  const std::size_t target = static_cast<std::size_t>(megabytes * 1024 * 1024);
  std::string text =
      "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
  Random random;
  int serial = 0;
  // The game installs late, so its key sits near the end of the file.
  while (text.size() < target * 97 / 100) AppendKey(text, random, serial++);
  if (withGame) {
    text +=
        "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\App "
        "Paths\\\\vosk.exe] "
        "1703999999\n#time=1da3c0a7b8e9f12\n@=\"C:\\\\Games\\\\Iron Marsh\\\\vosk.exe\"\n"
        "\"Path\"=\"C:\\\\Games\\\\Iron Marsh\"\n\n";
  }
  while (text.size() < target) AppendKey(text, random, serial++);
  std::filesystem::create_directories(prefix);
  vosk::WriteFileAtomic(prefix + "/system.reg", text);
  std::printf("%s/system.reg: %zu bytes, %d keys\n", prefix.c_str(), text.size(), serial + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "generate") {
    const bool withGame = !(argc > 4 && std::string(argv[4]) == "without-game");
    return Generate(argv[2], argc > 3 ? std::atof(argv[3]) : 3.0, withGame);
  }
  if (mode == "lookup") {
    const std::string folder = vosk::FindGameFolder(*vosk::MakeWineInstallation(argv[2]));
    std::printf("%s\n", folder.c_str());
    return folder.empty() ? 1 : 0;
  }
  if (mode == "repeat" && argc > 3) {
    // Made once and before the clock starts, so the time covers the lookups alone.
    const auto installation = vosk::MakeWineInstallation(argv[2]);
    const int count = std::atoi(argv[3]);
    // Summing and printing the lengths keeps the results in use, so the calls cannot be dropped as
    // having no effect.
    std::size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) total += vosk::FindGameFolder(*installation).size();
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    std::printf("%.1f us per lookup (%zu)\n", spent.count() / count, total);
    return 0;
  }
  std::fprintf(stderr,
               "usage: %s generate PREFIX [MB] [without-game] | lookup PREFIX | repeat PREFIX N\n",
               argv[0]);
  return 2;
}
