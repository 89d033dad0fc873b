// Named presets: values of server settings kept under a name in the user's data folder, to be
// applied to any installation as `set` would apply them, and shared as small text files.
//
// Format (UTF-8, at most 64 KiB): one `key = value` line per setting, keys spelled exactly as
// the 22 of vosk.cfg, each at most once; blanks around key and value are dropped, and a value
// in double quotes keeps its blanks. Empty lines and lines starting with '#' are comments.
// Values are in the file's terms: numbers as digits, switches 0 or 1, a list's entry by its
// position (or its exact name). Nothing else is taken: any other line refuses the whole file.
//
// Store: DATA/voskedit/presets/NAME.preset (DATA: $XDG_DATA_HOME, %APPDATA% on Windows), the
// folders the user's alone (a link or another user's folder is refused), each file 0600.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gamefolder/codepage.h"
#include "servercfg/server_settings.h"

namespace vosk::session {

inline constexpr std::size_t kPresetMaxBytes = 64 * 1024;
inline constexpr const char* kPresetExtension = ".preset";

// [A-Za-z0-9][A-Za-z0-9._-]{0,63}: a name that never becomes a path outside the store.
bool IsPresetName(std::string_view name);

// A preset's settings in file order; values UTF-8.
using PresetValues = std::vector<std::pair<servercfg::Setting, std::string>>;

// The strict reading of a preset's bytes. `codec` is the code page the values are checked in
// (text that it cannot hold passes, for an installation of another code page to check).
// Throws Refusal "SOURCE line N: why" for the first line refused, or naming the size.
PresetValues ParsePreset(std::string_view bytes, const Codec& codec, std::string_view source);

// The bytes of a preset: the comment lines (each given without "# "), then the values.
std::string FormatPreset(const PresetValues& values, const std::vector<std::string>& comments);

// The bytes of a preset file to import, from anywhere: FileError naming it for a read that
// fails, Refusal for one over kPresetMaxBytes (read no further).
std::string ReadPresetFile(const std::string& path);

class PresetStore {
 public:
  // The user's store (UserDataBase()/voskedit/presets); Refusal naming the variable when the
  // environment names no data folder.
  PresetStore();
  explicit PresetStore(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  // The names kept, sorted; none when the store is not made yet.
  std::vector<std::string> Names() const;
  bool Has(std::string_view name) const;
  // A preset's bytes. Refusal for a name that is not a preset name or not kept, or a file over
  // the size limit; FileError naming the file for a read that fails (a link in its place too).
  std::string Read(std::string_view name) const;
  // Writes a preset for the user alone, durably, making the store's folders.
  void Write(std::string_view name, std::string_view bytes) const;
  // Removes a preset; Refusal when there is none of that name.
  void Remove(std::string_view name) const;

 private:
  // The store's folders checked (made when `make`); false when one is missing.
  bool Folders(bool make) const;
  std::string PathOf(std::string_view name) const;

  std::string folder_;
};

}  // namespace vosk::session
