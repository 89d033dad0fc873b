// preset: named sets of server settings, kept in the user's data folder and applied as `set`.
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "gamefolder/file_error.h"
#include "session/presets.h"

namespace vosk::cli {
namespace {

// The same mask whatever the password, so its length does not show either.
constexpr const char* kMasked = "********";

// Returns a reference to its argument, so a caller that passes a temporary, as Import does, must
// copy the result in the same statement.
const std::string& RequireName(const std::string& word) {
  if (!session::IsPresetName(word)) {
    throw UsageError(
        "a preset NAME is a letter or digit, then at most 63 letters, digits, '.', '_' or '-'");
  }
  return word;
}

void RequireArgs(const Invocation& invocation, std::size_t least, std::size_t most,
                 const char* usage) {
  // args[0] is the action itself and is not counted. RunPreset has already refused an empty list,
  // without which the subtraction would wrap around.
  const std::size_t count = invocation.args.size() - 1;
  if (count < least || count > most) throw UsageError(std::string("usage: preset ") + usage);
}

session::PresetValues ReadPreset(const CliContext& context, const session::PresetStore& store,
                                 const std::string& name) {
  return session::ParsePreset(store.Read(name), context.codec(), "preset " + name);
}

int Save(CliContext& context, const Invocation& invocation) {
  const std::string name = RequireName(invocation.args[1]);
  const bool withPasswords = invocation.Has("with-passwords");
  session::Session& game = context.game();  // first: the values are checked in its code page
  std::vector<servercfg::Setting> settings;
  for (std::size_t i = 2; i < invocation.args.size(); ++i) {
    const std::string key = invocation.args[i];
    const auto setting = servercfg::SettingNamed(key);
    if (!setting) throw UsageError("unknown setting " + key);
    // A password named outright is an error without --with-passwords, whereas a save of all
    // settings below just leaves the passwords out.
    if (servercfg::IsPassword(servercfg::TableRow(*setting).kind) && !withPasswords) {
      throw UsageError(key + " is a password; give --with-passwords to keep it in the preset");
    }
    settings.push_back(*setting);
  }
  // Must come before lastRead() is used below, and runs only once every key on the command line
  // has been accepted.
  game.ReadServerValues();
  if (settings.empty()) {
    for (const servercfg::ServerSetting& row : servercfg::ServerSettingTable) {
      if (!servercfg::IsPassword(row.kind) || withPasswords) settings.push_back(row.id);
    }
  }
  session::PresetValues values;
  for (servercfg::Setting setting : settings) {
    // Presets hold values in the terminal's encoding, not the game's code page; Apply converts
    // them back with FromTerminal.
    values.emplace_back(setting, context.ToTerminal(game.lastRead()[servercfg::Index(setting)]));
  }
  // What is saved must read back: a stored value the strict reading refuses is not kept.
  const std::string bytes = session::FormatPreset(
      values,
      {"voskedit preset " + name, "from " + game.installation().HostPath(game.gameFolder())});
  // The result is dropped, as the call is here to throw. It stands before the write, so a refused
  // value leaves a preset already kept under this name as it was.
  session::ParsePreset(bytes, context.codec(), "preset " + name + " (the current values)");
  const session::PresetStore store;
  store.Write(name, bytes);
  if (context.options().json) {
    Json keys = Json::Array();
    for (const auto& [setting, value] : values) {
      // Only the keys are listed, so passwords saved with --with-passwords are not printed.
      keys.Add(Json::String(servercfg::TableRow(setting).key));
    }
    context.out.Document(
        Json::Object().Set("preset", Json::String(name)).Set("keys", std::move(keys)));
  } else {
    context.out << "saved preset " << name << " (" << values.size()
                << (values.size() == 1 ? " setting)\n" : " settings)\n");
  }
  return kExitDone;
}

int List(CliContext& context) {
  const std::vector<std::string> names = session::PresetStore().Names();
  if (context.options().json) {
    Json list = Json::Array();
    for (const std::string& name : names) list.Add(Json::String(name));
    context.out.Document(Json::Object().Set("presets", std::move(list)));
    return kExitDone;
  }
  for (const std::string& name : names) context.out << name << "\n";
  // The extra line is for readers of plain text; with --json an empty store gives an empty
  // "presets" array.
  if (names.empty()) context.out << "no presets\n";
  return kExitDone;
}

int Show(CliContext& context, const Invocation& invocation) {
  const std::string name = RequireName(invocation.args[1]);
  const bool showPasswords = invocation.Has("show-passwords");
  const session::PresetValues values = ReadPreset(context, session::PresetStore(), name);
  Json document = Json::Object();
  for (const auto& [setting, value] : values) {
    const servercfg::ServerSetting& row = servercfg::TableRow(setting);
    // An empty password is shown as empty, not masked, so the user can see that none is set.
    const bool masked = servercfg::IsPassword(row.kind) && !showPasswords && !value.empty();
    const std::string shown = masked ? kMasked : value;
    if (context.options().json) {
      document.Set(row.key, Json::String(shown));
    } else {
      context.out << row.key << " = " << Foreign{shown} << "\n";
    }
  }
  if (context.options().json) context.out.Document(document);
  return kExitDone;
}

int Apply(CliContext& context, const Invocation& invocation) {
  const std::string name = RequireName(invocation.args[1]);
  context.session();  // the values are checked and written in the installation's code page
  const session::PresetValues values = ReadPreset(context, session::PresetStore(), name);
  if (values.empty()) throw Refusal("The preset " + name + " holds no setting.");
  // A `set` of the preset's keys: the same checks, the same all or nothing, the same output.
  Invocation set;
  for (const auto& [setting, value] : values) {
    // Builds the KEY=VALUE arguments a user would type for `set`, with the value back in the
    // installation's encoding.
    set.args.push_back(std::string(servercfg::TableRow(setting).key) + "=" +
                       context.FromTerminal(value));
  }
  // Only these options carry over to `set`, each as an entry with one empty value. `preset apply
  // NAME --dry-run` thus runs as a `set` with --dry-run.
  for (const char* option : {"dry-run", "yes", "show-passwords"}) {
    if (invocation.Has(option)) set.options[option].push_back({});
  }
  return RunSet(context, set);
}

int Delete(CliContext& context, const Invocation& invocation) {
  const std::string name = RequireName(invocation.args[1]);
  session::PresetStore().Remove(name);
  if (context.options().json) {
    context.out.Document(Json::Object().Set("deleted", Json::String(name)));
  } else {
    context.out << "deleted preset " << name << "\n";
  }
  return kExitDone;
}

int Export(CliContext& context, const Invocation& invocation) {
  const std::string name = RequireName(invocation.args[1]);
  const session::PresetStore store;
  const std::string bytes = store.Read(name);
  ReadPreset(context, store, name);  // only a preset that would import again goes out
  // The stored bytes go out unparsed, so a pipe or file receives what Import can read back; at a
  // terminal, control characters other than LF appear escaped.
  context.out << bytes;
  return kExitDone;
}

// The name an imported file gets by default: its own, without a ".preset" ending.
std::string NameFromPath(const std::string& path) {
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
  // path. "sets/duel.preset" gives "duel"; a path ending in a slash gives an empty name, left for
  // RequireName to judge.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  const std::string_view extension = session::kPresetExtension;
  if (name.ends_with(extension)) name.resize(name.size() - extension.size());
  return name;
}

int Import(CliContext& context, const Invocation& invocation) {
  const std::string path = invocation.args[1];
  const std::string name =
      RequireName(invocation.args.size() > 2 ? invocation.args[2] : NameFromPath(path));
  // The file is read and parsed in full before the store is touched, so a file that does not parse
  // cannot replace a kept preset.
  const std::string bytes = session::ReadPresetFile(path);
  const session::PresetValues values = session::ParsePreset(bytes, context.codec(), path);
  const session::PresetStore store;
  if (store.Has(name) && !invocation.Has("replace")) {
    throw Refusal("A preset named " + name + " is kept already; give --replace to replace it.");
  }
  // Stores the file's own bytes rather than a newly formatted preset, so its layout is kept as it
  // came.
  store.Write(name, bytes);
  if (context.options().json) {
    context.out.Document(Json::Object()
                             .Set("preset", Json::String(name))
                             .Set("settings", Json::Number(static_cast<long long>(values.size()))));
  } else {
    context.out << "imported preset " << name << " (" << values.size()
                << (values.size() == 1 ? " setting)\n" : " settings)\n");
  }
  return kExitDone;
}

}  // namespace

int RunPreset(CliContext& context, const Invocation& invocation) {
  if (invocation.args.empty()) {
    throw UsageError("preset takes save, list, show, apply, delete, export or import");
  }
  const std::string& action = invocation.args[0];
  if (action == "save") {
    // Checked by hand because save takes any number of keys, while RequireArgs needs an upper
    // limit.
    if (invocation.args.size() < 2) throw UsageError("usage: preset save NAME [KEY...]");
    return Save(context, invocation);
  }
  if (action == "list") {
    RequireArgs(invocation, 0, 0, "list");
    return List(context);
  }
  if (action == "import") {
    RequireArgs(invocation, 1, 2, "import FILE [NAME]");
    return Import(context, invocation);
  }
  // The actions that take exactly one NAME share this table, so their argument check is written
  // once; an action not found in it falls through to the error at the end.
  struct Named {
    const char* action;
    int (*run)(CliContext&, const Invocation&);
  };
  constexpr Named kNamed[] = {
      {"show", Show}, {"apply", Apply}, {"delete", Delete}, {"export", Export}};
  for (const Named& named : kNamed) {
    if (action != named.action) continue;
    RequireArgs(invocation, 1, 1, (std::string(named.action) + " NAME").c_str());
    return named.run(context, invocation);
  }
  throw UsageError("preset takes save, list, show, apply, delete, export or import, not " + action);
}

}  // namespace vosk::cli
