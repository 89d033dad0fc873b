// The rewrite of a server settings save, and the value check.
//
// Properties:
// - RewriteForSave (one pass) leaves exactly what RewriteForSaveInSequence (22 passes) leaves:
//   ConfigText, the last-read values, the edited passwords, the shown values and the rows not
//   found; "changed" says whether ConfigText changed; the text ends with a line end.
// - RewriteLines gives what RewriteLinesInSequence gives for any rewrites.
// - For a value the check accepts, the key reader reads the written line back as the value,
//   alone and among other lines; a value the strict mode accepts the line mode accepts too, and
//   CheckSettingValue refuses exactly what SettingValueProblem names.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "gamefolder/file_error.h"
#include "servercfg/config_file.h"
#include "servercfg/server_settings.h"
#include "servercfg/setting_check.h"

namespace {

using vosk::fuzz::Shown;
using namespace vosk::servercfg;

const ServerSetting& AnyRow(FuzzedDataProvider& in) {
  return ServerSettingTable[in.ConsumeIntegralInRange<std::size_t>(0, kSettingCount - 1)];
}

// A value as a user, a script or a damaged file might hold it.
std::string Value(FuzzedDataProvider& in, const ServerSetting& row) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      if (!row.entries.empty()) {
        return row.entries[in.ConsumeIntegralInRange<std::size_t>(0, row.entries.size() - 1)];
      }
      [[fallthrough]];
    case 1:
      return std::to_string(in.ConsumeIntegralInRange(0, 120));
    case 2:
      return row.defaultValue;
    case 3:
      return "";
    default:
      return in.ConsumeRandomLengthString(24);
  }
}

// A vosk.cfg: the table's lines with fuzzed values in any order, repeated or missing, and lines
// of other bytes between them.
std::string ConfigLike(FuzzedDataProvider& in) {
  static constexpr std::string_view kEnds[] = {"\r\n", "\r", "\n", ""};
  std::string text;
  const int lines = in.ConsumeIntegralInRange(0, 30);
  for (int i = 0; i < lines && in.remaining_bytes() > 0; ++i) {
    const ServerSetting& row = AnyRow(in);
    if (in.ConsumeIntegralInRange(0, 4) == 0) {
      text += in.ConsumeRandomLengthString(30);
    } else {
      text += row.prefix;
      text += Value(in, row);
      if (IsQuoted(row.kind) && in.ConsumeIntegralInRange(0, 7) != 0) text += '"';
      if (in.ConsumeIntegralInRange(0, 7) == 0) text += in.ConsumeRandomLengthString(6);
    }
    text += kEnds[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kEnds) - 1)];
  }
  return text;
}

std::string Describe(const ServerState& state, const ShownSettings& shown) {
  std::string out = "text " + Shown(state.config.text) + "\n";
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    out += std::string(ServerSettingTable[row].key) + ": last read " + Shown(state.lastRead[row]) +
           ", shown " + Shown(shown[row].text) + " state " +
           std::to_string(static_cast<int>(shown[row].state)) +
           (shown[row].edited ? " edited\n" : "\n");
  }
  return out + "passwords " + Shown(state.newPwGame) + " " + Shown(state.newPwSquad) + "\n";
}

void CheckSaveRewrite(FuzzedDataProvider& in) {
  ServerState state;
  state.config.configPath = "C:\\Games\\vosk.cfg";
  state.config.loaded = true;
  std::string text = in.ConsumeBool() ? ConfigLike(in) : in.ConsumeRandomLengthString(4096);
  ShownSettings shown = LoadServerSettingsFromText(state, std::move(text));
  // Last-read values that no longer match the text (the file changed since the values were
  // read), and the user's edits.
  const int stale = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < stale; ++i) {
    const ServerSetting& row = AnyRow(in);
    state.lastReadOf(row.id) = Value(in, row);
  }
  const int edits = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < edits; ++i) {
    const ServerSetting& row = AnyRow(in);
    ShownValue& value = shown[row.id];
    if (IsSwitch(row.kind)) {
      value.state = static_cast<SwitchState>(in.ConsumeIntegralInRange(0, 3));
    } else {
      value.text = Value(in, row);
    }
    value.edited = in.ConsumeBool();
  }
  if (in.ConsumeBool()) state.config.text.reserve(state.config.text.size() + 200);

  const ServerState stateBefore = state;
  const ShownSettings shownBefore = shown;
  const std::string& textBefore = stateBefore.config.text;
  ServerState sequenceState = state;
  ShownSettings sequenceShown = shown;
  const SaveOutcome onePass = RewriteForSave(state, shown, vosk::RequireCodec(1252));
  const SaveOutcome sequence =
      RewriteForSaveInSequence(sequenceState, sequenceShown, vosk::RequireCodec(1252));

  const auto detail = [&] {
    return Describe(stateBefore, shownBefore) + "one pass:\n" + Describe(state, shown) +
           "in sequence:\n" + Describe(sequenceState, sequenceShown);
  };
  FUZZ_CHECK(state.config.text == sequenceState.config.text, detail());
  FUZZ_CHECK(state.lastRead == sequenceState.lastRead, detail());
  FUZZ_CHECK(state.newPwGame == sequenceState.newPwGame, detail());
  FUZZ_CHECK(state.newPwSquad == sequenceState.newPwSquad, detail());
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    FUZZ_CHECK(shown[row].text == sequenceShown[row].text &&
                   shown[row].state == sequenceShown[row].state &&
                   shown[row].edited == sequenceShown[row].edited,
               "row " + std::to_string(row) + "\n" + detail());
  }
  FUZZ_CHECK(onePass.notFound == sequence.notFound, detail());
  const bool changed = state.config.text != textBefore;
  FUZZ_CHECK(onePass.changed == changed && sequence.changed == changed, detail());
  FUZZ_CHECK(!changed || state.config.modified, detail());
  const std::string& written = state.config.text;
  FUZZ_CHECK(!written.empty() && (written.back() == '\r' || written.back() == '\n'), detail());
}

void CheckLineRewrites(FuzzedDataProvider& in) {
  std::string text = ConfigLike(in);
  // Finds and replacements live apart from the text, as the contract asks.
  std::vector<std::string> storage;
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    const ServerSetting& row = AnyRow(in);
    std::string find;
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        find = row.prefix + Value(in, row);
        break;
      case 1:
        find = in.ConsumeRandomLengthString(12);
        break;
      default:
        // Text that meets an earlier rewrite's replacement: some of the text just before or
        // after an occurrence of its find, joined to part of its replacement.
        if (!storage.empty()) {
          const std::size_t earlier =
              2 * in.ConsumeIntegralInRange<std::size_t>(0, storage.size() / 2 - 1);
          const std::string& earlierFind = storage[earlier];
          const std::string& replacement = storage[earlier + 1];
          const std::size_t at = earlierFind.empty() ? std::string::npos : text.find(earlierFind);
          const std::size_t part = in.ConsumeIntegralInRange<std::size_t>(0, replacement.size());
          const std::size_t around = in.ConsumeIntegralInRange<std::size_t>(1, 8);
          if (at != std::string::npos && in.ConsumeBool()) {
            const std::size_t from = at >= around ? at - around : 0;
            find = text.substr(from, at - from) + replacement.substr(0, part);
          } else if (at != std::string::npos) {
            find = replacement.substr(replacement.size() - part) +
                   text.substr(at + earlierFind.size(), around);
          }
        }
        if (find.empty()) find = row.prefix + Value(in, row);
        break;
    }
    std::string replacement =
        in.ConsumeBool() ? row.prefix + Value(in, row) : in.ConsumeRandomLengthString(12);
    storage.push_back(std::move(find));
    storage.push_back(std::move(replacement));
  }
  std::vector<LineRewrite> rewrites;
  for (std::size_t i = 0; i + 1 < storage.size(); i += 2) {
    rewrites.push_back({storage[i], storage[i + 1], in.ConsumeBool()});
  }
  if (in.ConsumeBool()) text.reserve(text.size() + in.ConsumeIntegralInRange(0, 300));

  std::string sequenceText = text;
  const std::string before = text;
  const RewriteReport onePass = RewriteLines(text, rewrites, vosk::RequireCodec(1252));
  const RewriteReport sequence =
      RewriteLinesInSequence(sequenceText, rewrites, vosk::RequireCodec(1252));
  const auto detail = [&] {
    std::string out = "text " + Shown(before) + "\n";
    for (const LineRewrite& rewrite : rewrites) {
      out += Shown(rewrite.find) + " -> " + Shown(rewrite.replacement) +
             (rewrite.quoted ? " quoted\n" : "\n");
    }
    return out + "one pass " + Shown(text) + "\nin sequence " + Shown(sequenceText);
  };
  FUZZ_CHECK(text == sequenceText, detail());
  FUZZ_CHECK(onePass.found == sequence.found, detail());
  FUZZ_CHECK(onePass.changed == sequence.changed, detail());
  FUZZ_CHECK(!sequence.onePass, detail());
}

void CheckValue(FuzzedDataProvider& in) {
  const ServerSetting& row = AnyRow(in);
  const std::string value = in.ConsumeBool() ? Value(in, row) : in.ConsumeRandomLengthString(20);
  const std::optional<std::string> problem =
      SettingValueProblem(row.id, value, vosk::RequireCodec(1252), CheckMode::kLine);
  const std::optional<std::string> strict =
      SettingValueProblem(row.id, value, vosk::RequireCodec(1252), CheckMode::kStrict);
  const std::string detail = std::string(row.key) + " = " + Shown(value);
  FUZZ_CHECK(!(problem && !strict), detail + " passes the strict check only");
  FUZZ_CHECK(!problem || !problem->empty(), detail);

  bool refused = false;
  try {
    CheckSettingValue(row.id, value, vosk::RequireCodec(1252));
  } catch (const vosk::Refusal& refusal) {
    refused = true;
    FUZZ_CHECK(problem && *problem == refusal.what(), detail + ": " + refusal.what());
  }
  FUZZ_CHECK(refused == problem.has_value(), detail);
  if (problem) return;

  const std::string line = WrittenLine(row.id, value);
  FUZZ_CHECK(line.starts_with(row.prefix), detail + " -> " + Shown(line));
  const std::optional<std::string> alone = FindConfigValue(line, row.key);
  FUZZ_CHECK(alone == value, detail + " -> " + Shown(line) + " reads " + Shown(alone));

  // Among lines that are not the key's: before it, and after it with any line end.
  std::string other = in.ConsumeRandomLengthString(30);
  std::erase(other, '\r');
  if (other.starts_with(row.key)) other.insert(other.begin(), '#');
  static constexpr std::string_view kEnds[] = {"", "\r\n", "\r"};
  const std::string text = other + "\r\n" + line +
                           std::string(kEnds[in.ConsumeIntegralInRange<std::size_t>(0, 2)]) +
                           (in.ConsumeBool() ? "\r\n" + other : "");
  const std::optional<std::string> inText = FindConfigValue(text, row.key);
  FUZZ_CHECK(inText == value, detail + " in " + Shown(text) + " reads " + Shown(inText));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      CheckSaveRewrite(in);
      break;
    case 1:
      CheckLineRewrites(in);
      break;
    default:
      CheckValue(in);
      break;
  }
  return 0;
}
