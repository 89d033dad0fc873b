/*
 * Turns vosk.cfg text into the values the controls show, and shown values back into line rewrites
 * of that text. A load reads one value per row, stores them as last-read values in ServerState and
 * derives the shown settings. A save goes the other way: each shown value becomes a planned pair
 * of old and new line, and the plan is applied to ConfigText or laid over a text held elsewhere.
 * The old line is built from the last-read value, so a load must come first, and each rewrite or
 * adoption must keep those values in step with the text.
 */
#include "servercfg/server_settings.h"

#include <stdexcept>

namespace vosk::servercfg {
namespace {

using K = SettingKind;

// The table's invariants, checked when this file compiles.
constexpr bool RowsInEnumOrder() {
  // TableRow indexes the table by the setting's number without a search, so a row out of place
  // would hand out another setting's key, prefix and kind.
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (Index(ServerSettingTable[i].id) != i) return false;
  }
  // Ties kSettingCount to the enum: a setting inserted before kSquadPassword without raising the
  // count gives 23 here, not 22.
  return Index(Setting::kSquadPassword) + 1 == kSettingCount;
}

constexpr bool IsPermutation(const std::array<Setting, kSettingCount>& order) {
  std::array<bool, kSettingCount> seen{};
  for (Setting setting : order) {
    // The range test comes first because `seen` is indexed right after it. As many entries as
    // settings, none repeated and none out of range, must name every setting, so `seen` needs no
    // check at the end.
    if (Index(setting) >= kSettingCount || seen[Index(setting)]) return false;
    seen[Index(setting)] = true;
  }
  return true;
}

constexpr bool KeysUnique() {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    for (std::size_t j = i + 1; j < kSettingCount; ++j) {
      // One side is made a string_view so that the characters are compared, not the pointers.
      // SettingNamed returns the first match, so a second row with the same key could not be
      // reached by name.
      if (std::string_view(ServerSettingTable[i].key) == ServerSettingTable[j].key) return false;
    }
  }
  return true;
}

constexpr bool EntriesMatchKinds() {
  for (const ServerSetting& row : ServerSettingTable) {
    if (IsList(row.kind) != !row.entries.empty()) return false;
    if (*row.initialText != '\0' && !IsList(row.kind)) return false;
  }
  return true;
}

// Every prefix is the key, then spaces to column 17 (one space for a longer key), "= ", and an
// opening quote for a quoted setting; its one "=" is what the one-pass rewrite anchors on, and a
// quoted value starts at column 21, where the key reader reads it.
constexpr bool PrefixesAsWritten() {
  for (const ServerSetting& row : ServerSettingTable) {
    const std::string_view key = row.key;
    const std::string_view prefix = row.prefix;
    if (prefix.substr(0, key.size()) != key) return false;
    // Zero-based position of the "=". The 10 letters of time_limit are padded up to position 17,
    // mp_NoWeaponRecoil has 17 letters and is followed by "=" at once, and mp_NoCharAbilities has
    // 18, so one space puts it at 19.
    const std::size_t equals = key.size() < 17 ? 17 : key.size() + (key.size() == 17 ? 0 : 1);
    if (prefix.find('=') != equals || prefix.find('=', equals + 1) != std::string_view::npos) {
      return false;
    }
    for (std::size_t i = key.size(); i < equals; ++i) {
      if (prefix[i] != ' ') return false;
    }
    if (prefix.substr(equals, 2) != "= ") return false;
    const bool quoted = prefix.size() == equals + 3 && prefix.back() == '"';
    if (quoted != IsQuoted(row.kind)) return false;
    if (!quoted && prefix.size() != equals + 2) return false;
    // With "=" at 17, a space at 18 and the quote at 19, the value starts at position 20. A quoted
    // setting with a key longer than 17 letters fails here.
    if (quoted && prefix.size() != 20) return false;
  }
  return true;
}

constexpr bool DefaultsMatchKinds() {
  for (const ServerSetting& row : ServerSettingTable) {
    const bool number = row.kind == K::kNumber || row.kind == K::kNumberList;
    // ValueToWrite writes the default for an empty number, so a number row without one would get a
    // line with nothing behind the "= ".
    if (number != (*row.defaultValue != '\0')) return false;
    if (row.zeroShowsDefault && row.kind != K::kNumber) return false;
    if ((row.kind == K::kText || row.kind == K::kPassword || row.kind == K::kNumber) !=
        (row.boxLength > 0)) {
      return false;
    }
    // The empty-value rule names a position of the row's own list.
    const std::string_view empty = row.emptyStoredAs;
    // Plan puts this digit behind the prefix when the last-read value is empty. For mp_gametype it
    // is "0", the first of nine entries.
    if (!empty.empty() && (row.kind != K::kPositionList || empty.size() != 1 || empty[0] < '0' ||
                           static_cast<std::size_t>(empty[0] - '0') >= row.entries.size())) {
      return false;
    }
  }
  return true;
}

static_assert(RowsInEnumOrder(), "row i of the table is the setting numbered i");
static_assert(IsPermutation(kSettingReadOrder), "the read order names every setting once");
static_assert(IsPermutation(kSettingSaveOrder), "the save order names every setting once");
static_assert(KeysUnique());
static_assert(EntriesMatchKinds(), "lists, and only lists, have entries");
static_assert(PrefixesAsWritten());
static_assert(DefaultsMatchKinds());

bool IsNumberKind(SettingKind kind) {
  return kind == K::kNumber || kind == K::kNumberList;
}

Setting SettingOfRow(std::size_t row) {
  // The cast itself accepts any number, and TableRow and lastReadOf index without a check, so a
  // row number from a caller is stopped here.
  if (row >= kSettingCount) throw std::out_of_range("no server setting row " + std::to_string(row));
  return static_cast<Setting>(row);
}

std::string& EditedPassword(ServerState& state, Setting setting) {
  // Every setting other than kLoginPassword ends at the squad password, so callers must make sure
  // of the kind first, as ApplyPasswordShortcut and ShownFromLastRead do.
  return setting == Setting::kLoginPassword ? state.newPwGame : state.newPwSquad;
}

const std::string& EditedPassword(const ServerState& state, Setting setting) {
  return setting == Setting::kLoginPassword ? state.newPwGame : state.newPwSquad;
}

// A rewrite about to be made: the old and new line of one row.
struct PlannedRewrite {
  Setting setting;
  // Kept apart from newLine because ApplyPlanned stores it as the last-read value once the old
  // line is found.
  std::string value;
  // Both lines are the prefix and the bare value. For a quoted setting that includes the opening
  // quote but not the closing one, which is why RewritesOf passes on whether the row is quoted.
  std::string oldLine;
  std::string newLine;
};

// The line rewrites of a plan (pointing into it).
std::vector<LineRewrite> RewritesOf(const std::vector<PlannedRewrite>& plan) {
  std::vector<LineRewrite> rewrites;
  rewrites.reserve(plan.size());
  for (const PlannedRewrite& planned : plan) {
    rewrites.push_back(
        {planned.oldLine, planned.newLine, IsQuoted(TableRow(planned.setting).kind)});
  }
  return rewrites;
}

// Applies the rewrites to ConfigText (in one pass, or one after another) and gives each row
// found its written value as last-read value. Returns the rows not found.
const std::array<std::string_view, kSettingCount>& Keys() {
  // Built on the first call. The views point at the table's string literals, so they stay valid,
  // and the position of a key is its row number, which ByRow relies on.
  static const std::array<std::string_view, kSettingCount> keys = [] {
    std::array<std::string_view, kSettingCount> out;
    for (std::size_t row = 0; row < kSettingCount; ++row) out[row] = ServerSettingTable[row].key;
    return out;
  }();
  return keys;
}

std::array<std::string, kSettingCount> ByRow(std::vector<std::optional<std::string>> found) {
  std::array<std::string, kSettingCount> values;
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    // A key without a line leaves "", so from here on a missing line and an empty value look the
    // same.
    if (found[row]) values[row] = std::move(*found[row]);
  }
  return values;
}

void NotFoundOf(const std::vector<PlannedRewrite>& plan, const std::vector<std::size_t>& found,
                std::vector<std::size_t>& notFound) {
  for (std::size_t k = 0; k < plan.size(); ++k) {
    // `found` counts by position in the plan, which follows the save order and lacks the rows that
    // write nothing, so k has to be turned into a row number. Rows are appended; whatever
    // `notFound` already holds stays.
    if (found[k] == 0) notFound.push_back(Index(plan[k].setting));
  }
}

// Applies the rewrites to ConfigText (in one pass, or one after another) and gives each row
// found its written value as last-read value. Returns the rows not found. `goOn` (one pass
// only) sees them before the text changes and may stop it.
RewriteReport ApplyPlanned(ServerState& state, const std::vector<PlannedRewrite>& plan,
                           const Codec& codec, bool onePass, std::vector<std::size_t>* notFound,
                           const std::function<bool(const std::vector<std::size_t>&)>& goOn = {}) {
  const std::vector<LineRewrite> rewrites = RewritesOf(plan);
  RewriteReport report;
  if (onePass) {
    report = RewriteLines(state.config.text, rewrites, codec,
                          [&](const std::vector<std::size_t>& found) {
                            std::vector<std::size_t> missing;
                            NotFoundOf(plan, found, missing);
                            // Asked before NoteBeforeChange, so that a refused save leaves the
                            // document's record of the file alone too.
                            if (goOn && !goOn(missing)) return false;
                            NoteBeforeChange(state.config);
                            return true;
                          });
    // A stopped rewrite returns before the key lines, the modified flag and the last-read values
    // are touched, and without filling `notFound`; the caller takes the missing rows from
    // report.found.
    if (!report.applied) return report;
  } else {
    NoteBeforeChange(state.config);
    report = RewriteLinesInSequence(state.config.text, rewrites, codec);
  }
  // Needs the text after the rewrite together with the key lines from before it, so it must stay
  // behind both branches. CurrentValues reads from the result.
  state.keyLines = KeyLinesAfter(state.config.text, Keys(), state.keyLines, rewrites, report);
  // Only ever set here: a rewrite that changes nothing must not hide an earlier change that is
  // still unwritten.
  if (report.changed) state.config.modified = true;
  for (std::size_t k = 0; k < plan.size(); ++k) {
    std::string& lastRead = state.lastReadOf(plan[k].setting);
    if (report.found[k] > 0) {
      // The text now holds this value, and the next Plan builds its old line from it. With the
      // former value left here, a second rewrite of the same row would look for a line that is
      // gone.
      lastRead = plan[k].value;
    } else if (lastRead.empty()) {
      lastRead = TableRow(plan[k].setting).emptyStoredAs;  // as it was looked for
    }
  }
  if (notFound) NotFoundOf(plan, report.found, *notFound);
  return report;
}

// The row's old and new line for `value`; an empty last-read value is looked for as the row's
// emptyStoredAs.
PlannedRewrite Plan(const ServerState& state, Setting setting, std::string value) {
  const ServerSetting& row = TableRow(setting);
  const std::string& lastRead = state.lastReadOf(setting);
  // With max_kills last read as 50 and 75 to write, the old line is the prefix followed by 50 and
  // the new line the same prefix followed by 75. Nothing is searched for yet, so planning leaves
  // the state unchanged.
  PlannedRewrite planned{setting, std::move(value),
                         row.prefix + (lastRead.empty() ? row.emptyStoredAs : lastRead),
                         row.prefix};
  planned.newLine += planned.value;
  return planned;
}

// The value the row writes for `shown`, with the default put into the shown value.
std::optional<std::string> TakeValueToWrite(const ServerState& state, Setting setting,
                                            ShownValue& shown) {
  std::optional<std::string> value = ValueToWrite(setting, state.lastReadOf(setting), shown);
  // A number kind with an empty shown text can only have produced its default, so the value is
  // copied back and the controls show what the line will hold.
  if (value && IsNumberKind(TableRow(setting).kind) && shown.text.empty()) shown.text = *value;
  return value;
}

// What a save rewrites, row by row in save order; the edited passwords take the shown ones, and
// `shown` the defaults it writes.
std::vector<PlannedRewrite> PlanForSave(ServerState& state, ShownSettings& shown) {
  // Taken before anything is looked for, so these two stay changed even when the save is refused
  // or cannot be planned.
  state.newPwGame = shown[Setting::kLoginPassword].text;
  state.newPwSquad = shown[Setting::kSquadPassword].text;
  std::vector<PlannedRewrite> plan;
  plan.reserve(kSettingCount);
  for (Setting setting : kSettingSaveOrder) {
    std::optional<std::string> value = TakeValueToWrite(state, setting, shown[setting]);
    // A row without a value is left out of the plan, so it is neither searched for nor reported as
    // not found. All old lines come from the last-read values as they were before the save.
    if (value) plan.push_back(Plan(state, setting, std::move(*value)));
  }
  return plan;
}

ShownSettings TakeValues(ServerState& state, std::array<std::string, kSettingCount> values) {
  state.lastRead = std::move(values);
  // Overwrites any edited password not yet in the text. This must come before ShownFromLastRead,
  // which shows the edited passwords and not the last-read ones for these two rows.
  state.newPwGame = state.lastReadOf(Setting::kLoginPassword);
  state.newPwSquad = state.lastReadOf(Setting::kSquadPassword);
  return ShownFromLastRead(state);
}

}  // namespace

std::optional<Setting> SettingNamed(std::string_view key) {
  for (const ServerSetting& row : ServerSettingTable) {
    if (key == row.key) return row.id;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindSetting(std::string_view key) {
  const auto setting = SettingNamed(key);
  if (!setting) return std::nullopt;
  return Index(*setting);
}

std::size_t SettingRow(std::string_view key) {
  const auto row = FindSetting(key);
  if (!row) throw std::out_of_range("no server setting " + std::string(key));
  return *row;
}

std::optional<std::size_t> ListPosition(const ServerSetting& setting, std::string_view value) {
  // Three digits at most keep the sum small, and a leading zero is refused because ValueToWrite
  // writes positions with to_string: "03" would come back as "3".
  if (value.empty() || value.size() > 3 || (value.size() > 1 && value[0] == '0')) {
    return std::nullopt;
  }
  std::size_t position = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    position = position * 10 + static_cast<std::size_t>(c - '0');
  }
  // The replay list has three entries, so "2" gives Cycle and "3" gives nullopt.
  if (position >= setting.entries.size()) return std::nullopt;
  return position;
}

ShownSettings ShownFromLastRead(const ServerState& state) {
  ShownSettings shown;
  for (const ServerSetting& setting : ServerSettingTable) {
    const std::string& value = state.lastReadOf(setting.id);
    ShownValue& out = shown[setting.id];
    switch (setting.kind) {
      case K::kText:
      case K::kPassword:
      case K::kNumberList:
        out.text = value;
        break;
      case K::kEditedPassword:
        out.text = EditedPassword(state, setting.id);
        break;
      case K::kNumber:
        // A stored 0 for max_kills is shown as 100. `edited` stays false, which is how
        // ValueToWrite later tells this 100 from one the user typed.
        out.text = (setting.zeroShowsDefault && value == "0") ? setting.defaultValue : value;
        break;
      case K::kPositionList: {
        const auto position = ListPosition(setting, value);
        out.text = position ? setting.entries[*position] : value;
        break;
      }
      case K::kSwitch:
      case K::kInvertedSwitch: {
        const char* checkedTerm = setting.kind == K::kSwitch ? "1" : "0";
        const char* uncheckedTerm = setting.kind == K::kSwitch ? "0" : "1";
        // For mp_NoWeaponRecoil a stored "1" equals the unchecked term, so the Recoil box is
        // cleared. Anything but "0", "1" or empty, such as "2" or "01", becomes kAsStored.
        out.state = value.empty()            ? SwitchState::kKeep
                    : value == checkedTerm   ? SwitchState::kChecked
                    : value == uncheckedTerm ? SwitchState::kUnchecked
                                             : SwitchState::kAsStored;
        break;
      }
    }
  }
  return shown;
}

std::array<std::string, kSettingCount> ReadAllSettingValues(std::string_view text) {
  return ByRow(FindConfigValues(text, Keys()));
}

std::array<std::string, kSettingCount> ReadAllSettingValues(std::string_view text,
                                                            KeyLines& lines) {
  return ByRow(FindConfigValues(text, Keys(), lines));
}

std::array<std::string, kSettingCount> CurrentValues(const ServerState& state) {
  // Without known key lines there are no positions to read from, so the whole text is walked.
  if (!state.keyLines.known) return ReadAllSettingValues(state.config.text);
  return ByRow(FindConfigValuesAt(state.config.text, Keys(), state.keyLines));
}

ShownSettings LoadServerSettingsFromText(ServerState& state, std::string text) {
  state.config.text = std::move(text);
  NoteOnDisk(state.config);
  return TakeValues(state, ReadAllSettingValues(state.config.text, state.keyLines));
}

ShownSettings LoadServerSettingsFromRead(ServerState& state, std::string text) {
  state.config.text = std::move(text);
  NoteOnDiskAsText(state.config);
  return TakeValues(state, ReadAllSettingValues(state.config.text, state.keyLines));
}

std::optional<std::string> ValueToWrite(Setting id, const std::string& lastRead,
                                        const ShownValue& shown) {
  const ServerSetting& setting = TableRow(id);
  switch (setting.kind) {
    case K::kText:
    case K::kPassword:
    case K::kEditedPassword:
      // Written even when empty or unchanged, so these rows are in every save plan and are
      // reported when their old line is missing.
      return shown.text;
    case K::kNumber:
    case K::kNumberList:
      // A stored 0 is shown as the default; it stays 0 until the user changes the box.
      if (setting.zeroShowsDefault && lastRead == "0" && !shown.edited) return std::nullopt;
      if (shown.text.empty()) return std::string(setting.defaultValue);
      return shown.text;
    case K::kPositionList:
      // A stored value that is no position is shown as it stands, even where it reads like an
      // entry ("None"); left as shown, it stays as stored.
      if (!shown.edited && shown.text == lastRead && !ListPosition(setting, lastRead)) {
        return std::nullopt;
      }
      for (std::size_t i = 0; i < setting.entries.size(); ++i) {
        // The match is exact, including case: "TDM" is written as "2", while "tdm" matches nothing
        // and leaves the line alone.
        if (shown.text == setting.entries[i]) return std::to_string(i);
      }
      return std::nullopt;  // no entry: a stored value the list cannot show, or a typed text
    case K::kSwitch:
    case K::kInvertedSwitch: {
      if (shown.state == SwitchState::kAsStored || shown.state == SwitchState::kKeep) {
        return std::nullopt;
      }
      // True when exactly both or neither hold: a checked plain switch and an unchecked inverted
      // one store "1", the other two combinations "0".
      const bool stored1 = (shown.state == SwitchState::kChecked) == (setting.kind == K::kSwitch);
      return std::string(stored1 ? "1" : "0");
    }
  }
  return std::nullopt;
}

RewriteResult RewriteSettingValue(ServerState& state, Setting setting, const std::string& value,
                                  const Codec& codec) {
  // Plan copies the value and builds the old line before the last-read value changes. The result
  // is kReplaced even when the new value equals the old one, since only finding the line counts.
  const std::vector<PlannedRewrite> plan = {Plan(state, setting, value)};
  std::vector<std::size_t> notFound;
  ApplyPlanned(state, plan, codec, false, &notFound);
  return notFound.empty() ? RewriteResult::kReplaced : RewriteResult::kNotFound;
}

RewriteResult RewriteSettingValue(ServerState& state, std::size_t row, const std::string& value,
                                  const Codec& codec) {
  return RewriteSettingValue(state, SettingOfRow(row), value, codec);
}

RewriteResult RewriteSettingLine(ServerState& state, std::size_t row, ShownSettings& shown,
                                 const Codec& codec) {
  const Setting setting = SettingOfRow(row);
  const std::optional<std::string> value = TakeValueToWrite(state, setting, shown[setting]);
  if (!value) return RewriteResult::kKept;
  return RewriteSettingValue(state, setting, *value, codec);
}

SaveOutcome RewriteForSave(ServerState& state, ShownSettings& shown, const Codec& codec) {
  return RewriteForSave(state, shown, codec, {});
}

SaveOutcome RewriteForSave(ServerState& state, ShownSettings& shown, const Codec& codec,
                           const SaveCheck& goOn) {
  std::vector<PlannedRewrite> plan = PlanForSave(state, shown);
  SaveOutcome outcome;
  const RewriteReport report = ApplyPlanned(state, plan, codec, true, &outcome.notFound,
                                            [&](const std::vector<std::size_t>& notFound) {
                                              if (!goOn) return true;
                                              SaveOutcome planned;
                                              planned.notFound = notFound;
                                              return goOn(planned);
                                            });
  outcome.onePass = report.onePass;
  if (!report.applied) {
    outcome.applied = false;
    // NotFoundOf appends, so the list is emptied before the rows are taken from the report of the
    // stopped rewrite.
    outcome.notFound.clear();
    NotFoundOf(plan, report.found, outcome.notFound);
    return outcome;
  }
  // AddFinalLineEnd has to stand on the left: behind `||` it would be skipped whenever a rewrite
  // had changed the text.
  outcome.changed = AddFinalLineEnd(state.config) || report.changed;
  return outcome;
}

std::vector<std::string_view> SavePlan::Pieces(std::string_view text) const {
  std::vector<std::string_view> pieces;
  pieces.reserve(2 * splices.size() + 2);
  std::size_t at = 0;
  for (const Splice& splice : splices) {
    // The splices must be in text order without overlap, and `text` must be the one the plan was
    // made for. With one splice at 10 of length 5, the pieces are characters 0 to 9, the new line,
    // and everything from 15 on. The views are valid as long as `text` and the plan are.
    pieces.push_back(text.substr(at, splice.start - at));
    pieces.push_back(lines[splice.line]);
    at = splice.start + splice.length;
  }
  pieces.push_back(text.substr(at));
  if (!finalLineEnd.empty()) pieces.push_back(finalLineEnd);
  return pieces;
}

std::optional<SavePlan> PlanSaveOver(ServerState& state, std::string_view text,
                                     ShownSettings& shown, const Codec& codec) {
  // As RewriteForSave and ApplyPlanned's one pass, with the text left alone.
  std::vector<PlannedRewrite> plan = PlanForSave(state, shown);
  const std::vector<LineRewrite> rewrites = RewritesOf(plan);
  const std::optional<RewriteReport> report = PlanRewriteLines(text, rewrites, codec);
  // The edited passwords and the defaults in `shown` are already taken here. Planning again from
  // them gives the same rewrites, so the caller can go on with RewriteForSave.
  if (!report) return std::nullopt;
  SavePlan save;
  NotFoundOf(plan, report->found, save.notFound);
  save.changed = report->changed;
  for (const Replaced& replaced : report->replaced) {
    save.splices.push_back(
        {replaced.start, rewrites[replaced.rewrite].find.size(), replaced.rewrite});
  }
  save.lines.reserve(plan.size());
  // `rewrites` points into the plan, so the new lines are moved out only after its last use.
  for (PlannedRewrite& planned : plan) save.lines.push_back(std::move(planned.newLine));
  // As AddFinalLineEnd: the written text ends a line, or CR LF is added.
  char last = 0;
  // The tail is empty when the last splice reaches the end of the text, so the last piece that is
  // not empty decides. An empty text leaves `last` at 0 and gets a line end. finalLineEnd is still
  // empty here and adds no piece.
  for (const std::string_view piece : save.Pieces(text)) {
    if (!piece.empty()) last = piece.back();
  }
  if (last != '\r' && last != '\n') {
    save.finalLineEnd = "\r\n";
    save.changed = true;
  }
  return save;
}

std::array<std::string, kSettingCount> ReadSettingValuesOfPieces(
    std::span<const std::string_view> pieces) {
  ConfigValuesReader reader(Keys());
  for (const std::string_view piece : pieces) {
    // Pieces are read without being joined, so the values of a SavePlan's written text can be had
    // before or without building it as one string.
    if (!reader.Feed(piece)) break;
  }
  return ByRow(reader.Finish());
}

ShownSettings TakeValuesOfText(ServerState& state, std::string_view text) {
  return TakeValues(state, ReadAllSettingValues(text, state.keyLines));
}

SaveOutcome RewriteForSaveInSequence(ServerState& state, ShownSettings& shown, const Codec& codec) {
  state.newPwGame = shown[Setting::kLoginPassword].text;
  state.newPwSquad = shown[Setting::kSquadPassword].text;
  SaveOutcome outcome;
  outcome.onePass = false;
  const std::string before = state.config.text;
  for (std::size_t row : kServerSaveOrder) {
    // Each call updates the last-read value and key lines before the next one starts. Rows that
    // return kKept are not counted as missing.
    if (RewriteSettingLine(state, row, shown, codec) == RewriteResult::kNotFound) {
      outcome.notFound.push_back(row);
    }
  }
  AddFinalLineEnd(state.config);
  // Compares the whole text, so the added line end counts as a change as well.
  outcome.changed = state.config.text != before;
  return outcome;
}

ShownSettings AdoptWrittenText(ServerState& state) {
  NoteOnDisk(state.config);
  return TakeValues(state, CurrentValues(state));
}

ShownSettings AdoptWrittenText(ServerState& state, std::array<std::string, kSettingCount> values) {
  // Nothing here checks `values` against the text; they must be those of the bytes just written,
  // or the next save looks for lines that are not there.
  NoteOnDiskAsText(state.config);
  return TakeValues(state, std::move(values));
}

bool ApplyPasswordShortcut(ServerState& state, Setting setting, const std::string& entered,
                           const Codec& codec) {
  // Checked before anything changes, because EditedPassword would take any other setting for the
  // squad password.
  if (TableRow(setting).kind != K::kEditedPassword) {
    throw std::invalid_argument("the password shortcuts change login_password or squad_password");
  }
  // Stays set even when the line is not found and the result is false, so ShownFromLastRead goes
  // on showing the entered text.
  EditedPassword(state, setting) = entered;
  return RewriteSettingValue(state, setting, entered, codec) == RewriteResult::kReplaced;
}

bool ApplyPasswordShortcut(ServerState& state, std::size_t row, const std::string& entered,
                           const Codec& codec) {
  return ApplyPasswordShortcut(state, SettingOfRow(row), entered, codec);
}

void RewritePasswordLines(ServerState& state, const Codec& codec) {
  std::vector<PlannedRewrite> plan;
  plan.push_back(Plan(state, Setting::kLoginPassword, state.newPwGame));
  plan.push_back(Plan(state, Setting::kSquadPassword, state.newPwSquad));
  // No list is passed, so a missing password line is not reported; its last-read value stays as it
  // was.
  ApplyPlanned(state, plan, codec, true, nullptr);
}

}  // namespace vosk::servercfg
