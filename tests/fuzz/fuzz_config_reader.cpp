// The key reader over vosk.cfg's bytes.
//
// Properties, for any text and keys (the 22 of the table, keys that begin or extend them, and
// keys of arbitrary bytes):
// - FindConfigValue agrees with a plain reference written from the reader's rule;
// - FindConfigValues gives, for each key, exactly FindConfigValue's value, with repeated keys
//   and keys that begin one another in the same walk;
// - ConfigValuesReader, fed the text in pieces of any sizes, gives what FindConfigValues gives,
//   and once it says the values are settled the text up to there gives them too;
// - ReadAllSettingValues gives each row FindConfigValue's value, "" where no line matches;
// - no reader looks at a byte past the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "servercfg/config_file.h"
#include "servercfg/server_settings.h"

namespace {

using vosk::fuzz::Shown;
using namespace vosk::servercfg;

// The rule: lines end at CR LF or a lone CR. A line matches when it starts with the key. The
// first matching line without '"' gives its rest without spaces and '='; a matching quoted line
// gives its text from column 21, cut at a NUL, without '=' and '"', the last one winning; a
// matching quoted line shorter than 20 stops with the value so far.
std::optional<std::string> RefFind(std::string_view text, std::string_view key) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r') ++end;
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  auto without = [](std::string_view s, std::string_view drop) {
    std::string out;
    for (char c : s) {
      if (drop.find(c) == std::string_view::npos) out += c;
    }
    return out;
  };
  std::optional<std::string> result;
  for (std::string_view line : lines) {
    if (line.size() < key.size() || line.substr(0, key.size()) != key) continue;
    if (line.find('"') == std::string_view::npos) return without(line.substr(key.size()), " =");
    if (line.size() < 20) return result ? result : std::string();
    std::string_view value = line.substr(20);
    if (const std::size_t nul = value.find('\0'); nul != std::string_view::npos) {
      value = value.substr(0, nul);
    }
    result = without(value, "=\"");
  }
  return result;
}

std::string Key(FuzzedDataProvider& in) {
  const std::string base =
      ServerSettingTable[in.ConsumeIntegralInRange<std::size_t>(0, kSettingCount - 1)].key;
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return base;
    case 1:
      return base.substr(0, in.ConsumeIntegralInRange<std::size_t>(1, base.size()));
    case 2:
      return base + in.ConsumeRandomLengthString(4);
    default: {
      std::string key = in.ConsumeRandomLengthString(6);
      return key.empty() ? base : key;
    }
  }
}

// Lines that often start with a key, a prefix of the table or with the text of another line,
// ended in every way the reader knows and some it does not.
std::string ConfigLike(FuzzedDataProvider& in) {
  static constexpr std::string_view kEnds[] = {"\r\n", "\r", "\n", "\r\r\n", "\n\r", ""};
  std::string text;
  const int lines = in.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < lines && in.remaining_bytes() > 0; ++i) {
    const ServerSetting& row =
        ServerSettingTable[in.ConsumeIntegralInRange<std::size_t>(0, kSettingCount - 1)];
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        text += row.prefix;
        break;
      case 1:
        text += row.key;
        break;
      case 2:
        text += std::string(row.prefix).substr(0, in.ConsumeIntegralInRange<std::size_t>(0, 22));
        break;
      default:
        break;
    }
    text += in.ConsumeRandomLengthString(40);
    if (in.ConsumeBool()) text += '"';
    text += kEnds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kEnds) - 1)];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> keys;
  for (const ServerSetting& row : ServerSettingTable) keys.push_back(row.key);
  const int extra = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < extra; ++i) keys.push_back(Key(in));
  const std::string bytes = in.ConsumeBool() ? ConfigLike(in) : in.ConsumeRandomLengthString(8192);
  const vosk::fuzz::ExactBuffer buffer(bytes);
  const std::string_view text = buffer.view();

  std::vector<std::optional<std::string>> single;
  for (const std::string& key : keys) {
    single.push_back(FindConfigValue(text, key));
    const std::optional<std::string> expected = RefFind(text, key);
    FUZZ_CHECK(single.back() == expected, "key " + Shown(key) + " in " + Shown(text) + ": " +
                                              Shown(single.back()) + ", reference " +
                                              Shown(expected));
  }

  // Extra keys first, so that a repeated key or a prefix comes before the table's own.
  std::vector<std::string_view> walk(keys.rbegin(), keys.rend());
  const std::vector<std::optional<std::string>> together = FindConfigValues(text, walk);
  FUZZ_CHECK(together.size() == walk.size(), "one value per key");
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const std::optional<std::string>& alone = single[keys.size() - 1 - i];
    FUZZ_CHECK(together[i] == alone, "key " + Shown(walk[i]) + " in " + Shown(text) +
                                         ": FindConfigValues " + Shown(together[i]) +
                                         ", FindConfigValue " + Shown(alone));
  }

  // The same walk over the text in pieces of any sizes, each in a buffer of its own size; once
  // Feed says every value is settled, the text up to there gives the same values.
  ConfigValuesReader reader(walk);
  std::size_t at = 0;
  std::size_t settled = std::string_view::npos;
  while (at < text.size()) {
    const std::size_t size = in.ConsumeIntegralInRange<std::size_t>(1, in.ConsumeBool() ? 5 : 200);
    const vosk::fuzz::ExactBuffer piece(text.substr(at, size));
    at += piece.view().size();
    if (!reader.Feed(piece.view())) {
      settled = at;
      break;
    }
  }
  const std::vector<std::optional<std::string>> inPieces = reader.Finish();
  for (std::size_t i = 0; i < walk.size(); ++i) {
    FUZZ_CHECK(inPieces[i] == together[i], "key " + Shown(walk[i]) + " in " + Shown(text) +
                                               ": in pieces " + Shown(inPieces[i]) + ", whole " +
                                               Shown(together[i]));
  }
  if (settled != std::string_view::npos) {
    const vosk::fuzz::ExactBuffer head(text.substr(0, settled));
    const std::vector<std::optional<std::string>> upToSettled = FindConfigValues(head.view(), walk);
    FUZZ_CHECK(upToSettled == together,
               "settled after " + std::to_string(settled) + " bytes of " + Shown(text));
  }

  const std::array<std::string, kSettingCount> all = ReadAllSettingValues(text);
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    FUZZ_CHECK(all[row] == single[row].value_or(""),
               "row " + std::to_string(row) + " in " + Shown(text) + ": ReadAllSettingValues " +
                   Shown(all[row]) + ", FindConfigValue " + Shown(single[row]));
  }

  if (size == 0) {
    bool threw = false;
    try {
      FindConfigValue(text, "");
    } catch (const std::invalid_argument&) {
      threw = true;
    }
    FUZZ_CHECK(threw, "an empty key is refused");
  }
  return 0;
}
