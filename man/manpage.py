#!/usr/bin/env python3
"""Writes a program's man page from its own --help and a file of the sections --help
has no room for, so that the page lists exactly the options the program takes.

    manpage.py --summary TEXT --version V --sections FILE --out PAGE PROGRAM

PROGRAM --help is read, and so is PROGRAM SUB --help for every subcommand the help
lists under "Subcommands:". The sections file holds roff text under [SECTION] lines
(DESCRIPTION, ENVIRONMENT, EXIT STATUS, FILES, EXAMPLES, SEE ALSO, ...); a section
named DESCRIPTION follows the description --help gives before its options.
"""
import argparse
import os
import re
import subprocess
import sys
import time

# Sections in the order a reader looks for them; those of the sections file that are
# not named here follow EXAMPLES.
ORDER = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "ENVIRONMENT", "EXIT STATUS", "FILES",
         "EXAMPLES"]
LAST = ["SEE ALSO"]

HEADER = re.compile(r"^([A-Z][A-Za-z ]*):\s*$")
USAGE = re.compile(r"^(?:Usage|usage):\s*(.*)$")
OPTION = re.compile(r"^ {1,4}(-\S.*?)(?:\s*:\s+|\s{2,}|$)(.*)$")
ENTRY = re.compile(r"^  (\S.*?)(?:\s{2,}(.*))?$")
CONTINUATION = re.compile(r"^ {6,}(\S.*)$")


def help_text(command):
    env = dict(os.environ, LC_ALL="C", COLUMNS="80")
    env.pop("VRS_LOG", None)
    # A sanitizer build's leak report at exit is no part of the help.
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    run = subprocess.run(command + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         stdin=subprocess.DEVNULL, env=env, timeout=60)
    return run.stdout.decode("utf-8", "replace")


class Help:
    """One --help text: its usage lines, its description, its entries by section and
    the free text between and after them."""

    def __init__(self, text, program):
        self.usage = []
        self.summary = ""
        self.lead = []       # free text before the first entry
        self.blocks = []     # ("entries", section, [(name, [lines])]) or ("text", [lines])
        self.tail = []       # free text after the last entry
        section = "Options"
        entries = None
        free = []
        in_usage = False
        for line in text.splitlines():
            line = line.rstrip()
            m = USAGE.match(line)
            if m:
                self.usage.append(m.group(1))
                in_usage = True
                continue
            if in_usage and line.startswith(" ") and line.strip():
                self.usage[-1] += " " + line.strip()
                continue
            in_usage = False
            if not self.usage and not self.summary and line:
                self.summary = line
                continue
            m = HEADER.match(line)
            if m and m.group(1) in ("Options", "Positionals", "Subcommands"):
                section = m.group(1)
                entries = None
                if any(free):
                    self._text(free)
                free = []
                continue
            m = CONTINUATION.match(line)
            if m and entries:
                entries[-1][1].append(m.group(1))
                continue
            m = OPTION.match(line)
            if not m and section in ("Positionals", "Subcommands") and not free:
                m = ENTRY.match(line)
            if m:
                if entries is None:
                    if any(free):
                        self._text(free)
                        free = []
                    entries = []
                    self.blocks.append(("entries", section, entries))
                entries.append((m.group(1).strip(), [m.group(2)] if m.group(2) else []))
                continue
            if not line:
                entries = None
                free.append("")
                continue
            entries = None
            free.append(line)
        self.tail = free
        # One program name in every usage line, not the path it was run by.
        self.usage = [re.sub(r"^\S*/", "", u) for u in self.usage]
        if self.summary.startswith(program + ": "):
            self.summary = self.summary[len(program) + 2:]

    def _text(self, lines):
        if not self.blocks:
            self.lead += lines
        else:
            self.blocks.append(("text", lines))

    def entries(self, section):
        return [e for b in self.blocks if b[0] == "entries" and b[1] == section for e in b[2]]


def roff_text(text):
    text = text.replace("\\", "\\e")
    return re.sub(r"(?<![\w])-", r"\\-", text)


def roff_line(text):
    text = roff_text(text)
    return "\\&" + text if text[:1] in (".", "'") else text


def paragraphs(lines):
    """Free help text as roff: paragraphs, with indented lines kept as they are."""
    out = []
    mode = None
    for line in lines + [""]:
        if not line.strip():
            if mode == "nf":
                out += [".fi", ".RE"]
            mode = None
            continue
        indented = line.startswith(" ")
        if indented and mode != "nf":
            if mode is None:
                out.append(".PP")
            out += [".RS 4", ".nf"]
            mode = "nf"
        elif not indented and mode == "nf":
            out += [".fi", ".RE"]
            mode = "fi"
        elif mode is None:
            out.append(".PP")
            mode = "fi"
        out.append(roff_line(line.strip()))
    return out


def option_head(name):
    """"--roi TEXT:X,Y,W,H" as --roi X,Y,W,H; "-h,--help" as -h, --help; REQUIRED as a word."""
    words = name.split()
    flags = []
    while words and words[0].startswith("-"):
        flags += [f for f in words.pop(0).split(",") if f]
    rest = words
    if not flags:
        flags, rest = [rest[0]], rest[1:]
    required = "REQUIRED" in rest
    rest = [w for w in rest if w != "REQUIRED"]
    shown = []
    for w in rest:
        if ":" in w and w.split(":", 1)[0] in ("TEXT", "INT", "UINT", "FLOAT", "NUMBER", "BOOLEAN"):
            w = w.split(":", 1)[1]
        shown.append(w)
    if flags[0].startswith("-"):
        head = ", ".join("\\fB%s\\fR" % roff_text(f) for f in flags)
    else:
        head = "\\fI%s\\fR" % roff_text(flags[0])
        if shown and shown[0] in ("TEXT", "INT", "UINT", "FLOAT", "NUMBER"):
            shown = shown[1:]
    if shown:
        head += " " + " ".join("\\fI%s\\fR" % roff_text(w) if w != "..." else "..." for w in shown)
    if required:
        head += " (required)"
    return head


def entry_list(entries):
    out = []
    for name, lines in entries:
        out += [".TP", option_head(name)]
        out += [roff_line(l) for l in lines] or [""]
    return out


def help_body(h, lead=True):
    """A help text's entries and free text in the order it has them."""
    out = []
    if lead:
        out += paragraphs(h.lead)
    for block in h.blocks:
        if block[0] == "text":
            out += paragraphs(block[1])
        elif block[1] != "Subcommands":
            out += entry_list(block[2])
    return out


def read_sections(path):
    sections = {}
    name = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^\[([A-Z][A-Z ]*)\]\s*$", line)
            if m:
                name = m.group(1)
                sections.setdefault(name, [])
            elif name:
                sections[name].append(line.rstrip("\n"))
            elif line.strip() and not line.startswith("#"):
                sys.exit("%s: text before the first [SECTION]" % path)
    return {k: "\n".join(v).strip("\n").split("\n") for k, v in sections.items()}


def page(program, summary, version, sections, top, subs):
    date = ""
    if "SOURCE_DATE_EPOCH" in os.environ:
        date = time.strftime("%Y-%m-%d", time.gmtime(int(os.environ["SOURCE_DATE_EPOCH"])))
    out = ['.TH "%s" 1 "%s" "varenstar %s" "User Commands"' % (program.upper(), date, version),
           ".nh", ".SH NAME", "%s \\- %s" % (roff_text(program), roff_text(summary))]
    body = {}
    synopsis = []
    for u in top.usage + [u for _, h in subs for u in h.usage]:
        words = u.split(" ", 1)
        synopsis += [".HP", "\\fB%s\\fR %s" % (roff_text(words[0]), roff_text(words[1]) if len(words) > 1 else "")]
    synopsis = [".PD 0", ".ad l"] + synopsis + [".ad", ".PD"]
    if "SYNOPSIS" in sections:
        synopsis = sections.pop("SYNOPSIS")
    body["SYNOPSIS"] = synopsis
    description = sections.pop("DESCRIPTION", [])
    if top.summary and top.summary != summary:
        top.lead = [top.summary[:1].upper() + top.summary[1:] + ".", ""] + top.lead
    body["DESCRIPTION"] = paragraphs(top.lead) + description + paragraphs(top.tail)
    body["OPTIONS"] = help_body(top, lead=False)
    commands = []
    for name, h in subs:
        commands += ['.SS "%s"' % roff_text(h.usage[0] if h.usage else program + " " + name)]
        if h.summary:
            commands += [roff_line(h.summary[:1].upper() + h.summary[1:] + ".")]
        commands += help_body(h)
        # The top level's closing words, repeated by a command, are not said twice.
        if h.tail != top.tail:
            commands += paragraphs(h.tail)
    body["COMMANDS"] = commands
    body.update(sections)
    names = ORDER + [n for n in body if n not in ORDER and n not in LAST] + LAST
    for n in names[1:]:
        if body.get(n) and any(l.strip() for l in body[n]):
            out.append('.SH "%s"' % n)
            out += body[n]
    return "\n".join(out) + "\n"


def main():
    p = argparse.ArgumentParser(description="Writes a man page from a program's --help")
    p.add_argument("--name", help="the program's name (default: PROGRAM's file name)")
    p.add_argument("--summary", required=True, help="the one line of the NAME section")
    p.add_argument("--version", required=True)
    p.add_argument("--sections", required=True, help="file of [SECTION] roff text")
    p.add_argument("--out", required=True)
    p.add_argument("--options-only", action="store_true",
                   help="take only the options from --help, not its description")
    p.add_argument("program", nargs="+", help="the program (with a launcher before it if need be)")
    a = p.parse_args()
    name = a.name or os.path.basename(a.program[-1])
    top = Help(help_text(a.program), name)
    if a.options_only:
        top.summary, top.lead, top.tail = "", [], []
        top.blocks = [b for b in top.blocks if b[0] == "entries"]
    if not top.usage:
        sys.exit("%s --help printed no usage line" % name)
    subs = []
    for sub, _ in top.entries("Subcommands"):
        sub = sub.split()[0]
        subs.append((sub, Help(help_text(a.program + [sub]), name)))
    text = page(name, a.summary, a.version, read_sections(a.sections), top, subs)
    with open(a.out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(a.out + ".tmp", a.out)


if __name__ == "__main__":
    main()
