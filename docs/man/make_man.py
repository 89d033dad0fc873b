#!/usr/bin/env python3
"""Makes a man page from its Markdown source with pandoc.

The command line's page takes its options and commands from the built program's own help, so
the page lists exactly what the command table holds: the line @HELP_OPTIONS@ becomes the
global options of `PROGRAM --help`, @HELP_COMMANDS@ its commands, each with the options
that `PROGRAM help COMMAND` lists, and @HELP_EXIT@ its exit statuses. @VERSION@ becomes the
version.

  make_man.py --source voskedit-cli.1.md --output voskedit-cli.1 --pandoc pandoc \
      --version 3.1.0 [--program path/to/voskedit-cli]

Writes OUTPUT and OUTPUT.gz (reproducible: no name or time in the gzip header).
"""
import argparse
import gzip
import re
import subprocess
import sys

ENTRY = re.compile(r"^  (\S.*?)(?: {2,}(\S.*))?$")
CONTINUATION = re.compile(r"^ {3,}(\S.*)$")
# Metavariables (KEY, I=TEXT's parts) in italics, options and literal words in bold.
TOKEN = re.compile(r"(--?[A-Za-z][A-Za-z0-9-]*)|([A-Z][A-Z0-9_]*)|([a-z][a-z0-9-]*)|(.)")


def fail(message):
    sys.exit("make_man.py: " + message)


def run_help(program, *args):
    result = subprocess.run([program, *args], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{program} {' '.join(args)} exited {result.returncode}: {result.stderr.strip()}")
    return result.stdout


def sections(help_text):
    """{"Options": [(term, description)], "Commands": [...]} from a help text: a section is a
    line "Name:" at the margin followed by entries indented two spaces; an entry's description
    follows after two or more spaces, or on lines indented further."""
    found = {}
    current = None
    for line in help_text.splitlines():
        if re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            current = found.setdefault(line[:-1], [])
            continue
        if current is None:
            continue
        if not line.strip():
            current = None
            continue
        more = CONTINUATION.match(line)
        if more and current:
            term, text = current[-1]
            current[-1] = (term, (text + " " + more.group(1)).strip())
            continue
        entry = ENTRY.match(line)
        if entry:
            current.append((entry.group(1), entry.group(2) or ""))
    return found


def escape(text):
    return re.sub(r"([\\`*_{}\[\]<>()#+.!|~^$\"'=-])", r"\\\1", text)


def styled(term):
    """A synopsis in man-page style: options and literal words bold, metavariables italic."""
    out = []
    for option, metavariable, word, other in TOKEN.findall(term):
        if option:
            out.append("**" + escape(option) + "**")
        elif metavariable:
            out.append("*" + metavariable + "*")
        elif word:
            out.append("**" + escape(word) + "**")
        else:
            out.append(escape(other))
    return "".join(out)


def definitions(entries, indent=""):
    lines = []
    for term, text in entries:
        lines += [indent + styled(term), indent + ":   " + escape(text), ""]
    return lines


def commands_section(program, entries):
    lines = []
    for term, summary in entries:
        name = term.split()[0]
        lines += [styled(term), ":   " + escape(summary), ""]
        options = sections(run_help(program, "help", name)).get("Options", [])
        for option_lines in definitions(options):
            lines.append(("    " + option_lines) if option_lines else "")
    return lines


def splice(source, program):
    text = source
    if any(mark in text for mark in ("@HELP_OPTIONS@", "@HELP_COMMANDS@", "@HELP_EXIT@")):
        if not program:
            fail("the source needs --program for its @HELP_...@ lines")
        found = sections(run_help(program, "--help"))
        options = found.get("Options", [])
        commands = found.get("Commands", [])
        if not options or not commands:
            fail(f"{program} --help lists no options or no commands")
        text = text.replace("@HELP_OPTIONS@", "\n".join(definitions(options)))
        text = text.replace("@HELP_COMMANDS@", "\n".join(commands_section(program, commands)))
        exits = found.get("Exit status", [])
        if "@HELP_EXIT@" in text and not exits:
            fail(f"{program} --help lists no exit statuses")
        text = text.replace("@HELP_EXIT@", "\n".join(definitions(exits)))
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--pandoc", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--program")
    args = parser.parse_args()

    with open(args.source, encoding="utf-8") as f:
        markdown = splice(f.read(), args.program).replace("@VERSION@", args.version)
    page = subprocess.run([args.pandoc, "--standalone", "--from", "markdown", "--to", "man"],
                          input=markdown, capture_output=True, text=True)
    if page.returncode != 0:
        fail(f"pandoc failed on {args.source}: {page.stderr.strip()}")
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(page.stdout)
    with open(args.output + ".gz", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0, compresslevel=9) as f:
            f.write(page.stdout.encode("utf-8"))


if __name__ == "__main__":
    main()
