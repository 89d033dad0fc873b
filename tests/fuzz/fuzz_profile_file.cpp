// The player slots' load, save and transfer on a real voskplyr.sav in a temporary folder.
//
// A model of the file's bytes follows every operation; after each one the file must hold
// exactly the model's bytes:
// - a save changes only the slot's eleven fields (text, then NUL to the field's width), grows
//   the file with NUL bytes to the last field when it is shorter, and then loads back as the
//   texts saved (cut at a NUL, the name at 15 characters); a text too long for its field is
//   refused with the file untouched;
// - a transfer copies the source's settings block onto the target's and touches nothing else;
//   a source block not wholly inside the file is refused with the file untouched;
// - a load reads the fields as the model holds them and changes nothing;
// - no other file is left in the folder.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "fuzz_check.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"
#include "gamefolder/installation.h"
#include "players/player_slots.h"
#include "players/profile_file.h"

namespace {

using vosk::fuzz::Shown;
using namespace vosk::players;
namespace fs = std::filesystem;

// One folder for the whole run: under $TMPDIR when set (scripts/fuzz gives each run its own),
// else in memory where the system has it (the save syncs), removed at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    std::error_code ec;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp                        ? std::string(tmp)
                             : fs::is_directory("/dev/shm", ec) ? std::string("/dev/shm")
                                                                : std::string("/tmp");
    path = base + "/vosk-fuzz-profile-XXXXXX";
    if (!mkdtemp(path.data())) std::abort();
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The session's slot operations, on the format and the file layer alone.
ProfileHead Head(const std::string& host) {
  ProfileHead head;
  if (auto span = vosk::ReadFileSpanIfExists(host, 0, kProfileSize)) {
    head.bytes = std::move(span->bytes);
    head.fileSize = span->fileSize;
  }
  return head;
}
void Write(const std::string& host, const ProfilePatch& patch) {
  vosk::PatchFileSpan(host, patch.offset(), patch.size(),
                      [&](std::string& span) { span = patch.ApplyTo(std::move(span)); });
}
SlotTexts LoadPlayerSlot(const std::string& host, int slot) {
  return ReadSlotTexts(Head(host), slot);
}
void SavePlayerSlot(const std::string& host, int slot, const SlotTexts& texts) {
  Write(host, SlotPatch(slot, texts));
}
void CopySettingsBlock(const std::string& host, int source, int target) {
  Write(host, SettingsTransferPatch(Head(host), source, target));
}

const std::string& Folder() {
  static const TempFolder folder;
  return folder.path;
}

std::string FilePath() {
  return Folder() + "/voskplyr.sav";
}

std::optional<std::string> ReadFile() {
  std::ifstream file(FilePath(), std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::optional<std::string>& bytes) {
  std::error_code ec;
  fs::remove(FilePath(), ec);
  if (!bytes) return;
  std::ofstream file(FilePath(), std::ios::binary);
  file.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  if (!file) std::abort();
}

// The model's bytes at a 1-based position, NUL past the end as the reader gives them.
std::string ModelText(const std::optional<std::string>& model, int position, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(position - 1 + i);
    const char c = model && at < model->size() ? (*model)[at] : '\0';
    if (c == '\0') break;
    bytes += c;
  }
  return bytes;
}

void Put(std::string& bytes, int position, std::string_view field) {
  const std::size_t at = static_cast<std::size_t>(position - 1);
  if (bytes.size() < at + field.size()) bytes.resize(at + field.size(), '\0');
  bytes.replace(at, field.size(), field);
}

std::string Field(std::string_view text, int width) {
  std::string field(text);
  field.resize(static_cast<std::size_t>(width), '\0');
  return field;
}

std::string CutAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

std::string Text(FuzzedDataProvider& in, int width) {
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0:
      return std::string(static_cast<std::size_t>(width), 'W');
    case 1:
      return std::string(static_cast<std::size_t>(width + 1), 'X');
    case 2:
      return "";
    default:
      return in.ConsumeRandomLengthString(static_cast<std::size_t>(width + 2));
  }
}

// The first bytes of a profile: missing, empty, cut anywhere near the slots' ends, or whole.
std::optional<std::string> Profile(FuzzedDataProvider& in) {
  std::size_t size = 0;
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      return std::nullopt;
    case 1:
      size = 0;
      break;
    case 2:
      size = static_cast<std::size_t>(kProfileSize) + in.ConsumeIntegralInRange(0, 100);
      break;
    case 3:
      size = static_cast<std::size_t>(
          std::max(0, SlotBase(in.ConsumeIntegralInRange(1, kSlotCount + 1)) -
                          in.ConsumeIntegralInRange(0, 40)));
      break;
    default:
      size = in.ConsumeIntegralInRange<std::size_t>(0, kProfileSize + 20);
      break;
  }
  std::string pattern = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 48));
  if (pattern.empty()) pattern = "\xA5";
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern[i % pattern.size()];
  return bytes;
}

void CheckFolder(const std::string& detail) {
  for (const fs::directory_entry& entry : fs::directory_iterator(Folder())) {
    FUZZ_CHECK(entry.path().filename() == "voskplyr.sav",
               "left behind: " + entry.path().string() + "\n" + detail);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto installation = vosk::MakeFolderInstallation(Folder());
  const std::string gameFolder = vosk::FindGameFolder(*installation);
  const std::string host = installation->HostPath(ProfilePath(gameFolder));
  std::optional<std::string> model = Profile(in);
  WriteFile(model);
  std::string detail = "file of " + (model ? std::to_string(model->size()) : "no") + " bytes";

  const int operations = in.ConsumeIntegralInRange(1, 4);
  for (int op = 0; op < operations; ++op) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
      case 0: {
        const int slot = in.ConsumeIntegralInRange(1, kSlotCount);
        SlotTexts texts;
        texts.name = Text(in, kNameWidth);
        for (std::string& macro : texts.macros) macro = Text(in, kMacroWidth);
        bool fits = texts.name.size() <= static_cast<std::size_t>(kNameWidth);
        for (const std::string& macro : texts.macros) {
          fits = fits && macro.size() <= static_cast<std::size_t>(kMacroWidth);
        }
        detail += "\nsave slot " + std::to_string(slot) + " name " + Shown(texts.name);
        for (const std::string& macro : texts.macros) detail += " " + Shown(macro);
        try {
          SavePlayerSlot(host, slot, texts);
          FUZZ_CHECK(fits, detail + ": saved a text too long for its field");
        } catch (const vosk::Refusal&) {
          FUZZ_CHECK(!fits, detail + ": refused");
        }
        if (fits) {
          std::string bytes = model.value_or("");
          Put(bytes, NamePosition(slot), Field(texts.name, kNameWidth));
          for (int i = 1; i <= kMacroCount; ++i) {
            Put(bytes, MacroPosition(slot, i), Field(texts.macros[i - 1], kMacroWidth));
          }
          model = bytes;
          const std::optional<std::string> file = ReadFile();
          FUZZ_CHECK(file == model, detail + "\nfile " + Shown(file) + "\nmodel " + Shown(model));
          const SlotTexts loaded = LoadPlayerSlot(host, slot);
          FUZZ_CHECK(loaded.name == CutAtNul(texts.name).substr(0, kNameWidth),
                     detail + ": loads name " + Shown(loaded.name));
          for (int i = 0; i < kMacroCount; ++i) {
            FUZZ_CHECK(
                loaded.macros[i] == CutAtNul(texts.macros[i]),
                detail + ": loads macro " + std::to_string(i + 1) + " " + Shown(loaded.macros[i]));
          }
        }
        break;
      }
      case 1: {
        const int source = in.ConsumeIntegralInRange(1, kSlotCount);
        const int target = in.ConsumeIntegralInRange(1, kSlotCount);
        detail += "\ntransfer " + std::to_string(source) + " to " + std::to_string(target);
        const std::size_t sourceEnd =
            static_cast<std::size_t>(SettingsBlockPosition(source) - 1 + kSettingsBlockSize);
        const bool inside = model && model->size() >= sourceEnd;
        try {
          CopySettingsBlock(host, source, target);
          FUZZ_CHECK(inside, detail + ": copied a block the file does not hold");
        } catch (const vosk::Refusal&) {
          FUZZ_CHECK(!inside, detail + ": refused");
        }
        if (inside) {
          const std::string block = model->substr(
              static_cast<std::size_t>(SettingsBlockPosition(source) - 1), kSettingsBlockSize);
          Put(*model, SettingsBlockPosition(target), block);
        }
        break;
      }
      default: {
        const int slot = in.ConsumeIntegralInRange(1, kSlotCount);
        detail += "\nload slot " + std::to_string(slot);
        const SlotTexts loaded = LoadPlayerSlot(host, slot);
        FUZZ_CHECK(loaded.name ==
                       ModelText(model, NamePosition(slot), kNameReadCount).substr(0, kNameWidth),
                   detail + ": name " + Shown(loaded.name));
        for (int i = 1; i <= kMacroCount; ++i) {
          FUZZ_CHECK(loaded.macros[i - 1] == ModelText(model, MacroPosition(slot, i), kMacroWidth),
                     detail + ": macro " + std::to_string(i) + " " + Shown(loaded.macros[i - 1]));
        }
        break;
      }
    }
    const std::optional<std::string> file = ReadFile();
    FUZZ_CHECK(file == model, detail + "\nfile " + Shown(file) + "\nmodel " + Shown(model));
    CheckFolder(detail);
  }

  const std::string answer = in.ConsumeRandomLengthString(3);
  const std::optional<int> number = ParsePlayerNumber(answer);
  const bool isNumber = answer.size() == 1 && answer[0] >= '1' && answer[0] <= '5';
  FUZZ_CHECK(number == (isNumber ? std::optional<int>(answer[0] - '0') : std::nullopt),
             Shown(answer));
  return 0;
}
