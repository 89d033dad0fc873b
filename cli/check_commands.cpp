// check: what in vosk.cfg makes a server read other values than the file seems to hold, and the
// repair of the one fault that can be repaired without choosing a value (lone LF line ends).
#include <ostream>

#include "cli/commands.h"
#include "cli/output.h"
#include "cli/unified_diff.h"
#include "servercfg/config_check.h"
#include "servercfg/line_ends.h"

namespace vosk::cli {
namespace {

// The text with each line end written out ("\r\n", "\n", "\r") before a LF, so that a diff
// of a repair of line ends shows what changes.
std::string VisibleLineEnds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The pair is tested before a lone CR and its LF skipped; otherwise one CR LF would come out
    // as two line ends.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\\r\\n\n";
      ++i;
    } else if (text[i] == '\r') {
      out += "\\r\n";
    } else if (text[i] == '\n') {
      out += "\\n\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// A line of VisibleLineEnds' text as a diff prints it: masked without its written-out end.
std::string ShownWithEnd(const CliContext& context, std::string_view line, bool showPasswords) {
  // The longest end is tried first: a line that ends in \r\n also ends in \n, and matching that
  // one first would leave \r in the part given to DiffLine.
  for (std::string_view end : {"\\r\\n", "\\n", "\\r"}) {
    if (line.ends_with(end)) {
      return DiffLine(context, line.substr(0, line.size() - end.size()), showPasswords) +
             std::string(end);
    }
  }
  return DiffLine(context, line, showPasswords);
}

Json FindingsJson(const std::vector<servercfg::Finding>& findings) {
  Json list = Json::Array();
  for (const servercfg::Finding& finding : findings) {
    list.Add(Json::Object()
                 .Set("line", finding.line ? Json::Number(static_cast<long long>(finding.line))
                                           : Json::Null())
                 .Set("kind", Json::String(servercfg::FindingName(finding.kind)))
                 .Set("key", finding.setting
                                 ? Json::String(servercfg::TableRow(*finding.setting).key)
                                 : Json::Null())
                 .Set("message", Json::String(finding.message)));
  }
  return list;
}

// Prints one line per finding, such as "vosk.cfg:12: message [kind]", with the line number left
// out when it is 0.
void PrintFindings(CliContext& context, const std::vector<servercfg::Finding>& findings) {
  for (const servercfg::Finding& finding : findings) {
    context.out << "vosk.cfg:";
    if (finding.line) context.out << finding.line << ":";
    context.out << " " << Foreign{finding.message} << " [" << servercfg::FindingName(finding.kind)
                << "]\n";
  }
  if (findings.empty()) context.out << "vosk.cfg: no findings\n";
}

}  // namespace

// With --fix the text is repaired first and then checked, so the findings are those the repair
// leaves. A dry run, or a repair that did not go through, returns before the check. The exit
// status is kExitDone only when nothing is found.
int RunCheck(CliContext& context, const Invocation& invocation) {
  if (!invocation.args.empty()) throw UsageError("check takes no arguments");
  const bool fix = invocation.Has("fix");
  const bool dryRun = invocation.Has("dry-run");
  if (dryRun && !fix) throw UsageError("check --dry-run goes with --fix");
  session::Session& game = context.game();
  const bool json = context.options().json;

  // Set by `repair` while RewriteConfigText runs it. It is assigned, not added to, so running the
  // repair again would not count a line end twice.
  std::size_t fixed = 0;
  if (fix) {
    session::EditOptions options;
    options.dryRun = dryRun;
    options.ask = AskAtTerminal(context, invocation.Has("yes"));
    const auto repair = [&fixed](std::string_view text) {
      // Counted before the conversion, on the text as it came in, because the returned text has CR
      // LF in their place.
      fixed = servercfg::LoneLfLines(text).size();
      return servercfg::WithCrLfLineEnds(text);
    };
    const session::ServerEditResult result =
        game.RewriteConfigText(repair, "check --fix: lone LF line ends made CR LF", options);
    switch (result.status) {
      // A dry run ends here with the diff alone. Both texts pass through VisibleLineEnds first,
      // since lines that differ only in their ends would otherwise look the same on both sides of
      // the diff.
      case session::SaveStatus::kPreviewed: {
        const bool show = invocation.Has("show-passwords");
        const std::string diff = UnifiedDiff(
            VisibleLineEnds(result.oldText), VisibleLineEnds(result.newText), "vosk.cfg",
            [&](std::string_view line) { return ShownWithEnd(context, line, show); });
        if (json) {
          context.out.Document(Json::Object()
                                   .Set("file", Json::String(game.ConfigHostPath()))
                                   .Set("fixed", Json::Number(static_cast<long long>(fixed)))
                                   .Set("diff", Json::String(diff)));
        } else {
          context.out << diff;
        }
        return kExitDone;
      }
      case session::SaveStatus::kCancelled:
      case session::SaveStatus::kReloaded:
      case session::SaveStatus::kNotFound:
        context.err << kProgramName << ": nothing written\n";
        return kExitRefused;
      case session::SaveStatus::kUnchanged:
        // With nothing to change a dry run is over, while a real run goes on to report its count
        // and to check the text.
        if (dryRun) {
          if (!json) context.out << "no change\n";
          if (json) context.out.Document(Json::Object().Set("fixed", Json::Number(0)));
          return kExitDone;
        }
        break;
      case session::SaveStatus::kSaved:
        break;
    }
    // With --json the count waits for the document below, so that standard output carries a single
    // document.
    if (!json) {
      context.out << "vosk.cfg: " << fixed << (fixed == 1 ? " lone LF" : " lone LFs")
                  << " made CR LF\n";
    }
    for (const std::string& warning : game.TakeHistoryWarnings()) {
      context.err << kProgramName << ": " << warning << "\n";
    }
  } else {
    // The check below takes its text from serverState(), so the file has to be read first; with
    // --fix, RewriteConfigText has been through it already.
    game.ReadServerSettings();
  }

  // What remains, from the text as read (or as written by the repair).
  const std::vector<servercfg::Finding> findings =
      servercfg::CheckConfigText(game.serverState().config.text, context.codec());
  if (json) {
    Json document = Json::Object().Set("file", Json::String(game.ConfigHostPath()));
    if (fix) document.Set("fixed", Json::Number(static_cast<long long>(fixed)));
    document.Set("findings", FindingsJson(findings));
    context.out.Document(document);
  } else {
    PrintFindings(context, findings);
  }
  return findings.empty() ? kExitDone : kExitRefused;
}

}  // namespace vosk::cli
