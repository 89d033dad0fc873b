/*
 * Finds the game's folder through whichever provider it is given and checks that it is on disk.
 * The lookup itself reports a missing entry as an empty string; the stricter form turns that, or a
 * path that is not a folder, into a Refusal that says where the program looked and which options
 * help.
 */
#include "gamefolder/installation.h"

#include "gamefolder/codepage.h"
#include "gamefolder/file_error.h"
#include "gamefolder/files.h"

namespace vosk {

std::string CutAtNul(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

namespace {

// Messages are UTF-8; registry text is in the installation's code page.
std::string ForMessage(const Installation& installation, const std::string& gameText) {
  // Falls back to the default code page so that a message can still be built when the
  // installation's own is unknown.
  const Codec* codec = FindCodec(installation.CodePage());
  return (codec ? *codec : RequireCodec(kDefaultCodePage)).ToUtf8(gameText);
}

}  // namespace

std::string FindGameFolder(const Installation& installation) {
  return installation.ReadRegistryString(RegistryRoot::LocalMachine, kGameRegistryKey,
                                         kGameRegistryValue);
}

std::string NotFoundHint() {
  return SystemHasRegistry() ? "Name the game's folder with --game-folder DIR."
                             : "Name the game's folder with --game-folder DIR, or its Wine prefix "
                               "with --prefix DIR.";
}

std::string RequireGameFolder(const Installation& installation) {
  const std::string folder = FindGameFolder(installation);
  if (folder.empty()) {
    throw Refusal("Iron Marsh was not found: no game folder in " + installation.DescribeLookup() +
                  ".\n" + NotFoundHint());
  }
  // The disk check needs the host's spelling, but the function returns the game's own form,
  // because the Installation operations take paths in those terms.
  const std::string hostFolder = installation.HostPath(folder);
  // A folder that cannot be looked at (EIO, EACCES) is that error, not "not found".
  if (PathKindOf(hostFolder) != PathKind::kFolder) {
    throw Refusal("Iron Marsh was not found: the game folder \"" +
                  ForMessage(installation, folder) + "\" named by " +
                  installation.DescribeLookup() + " does not exist (looked for " + hostFolder +
                  ").\n" + NotFoundHint());
  }
  return folder;
}

}  // namespace vosk
