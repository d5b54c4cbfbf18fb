#!/usr/bin/env python3
"""Every option a program's --help lists, and every option of each of its
subcommands, is on its man page as man shows it (a subcommand's under that
subcommand's heading), and each page has the sections a reader looks for.

    man_pages_test.py PROGRAM=PAGE...
"""
import os
import re
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "EXIT STATUS", "FILES", "EXAMPLES",
            "SEE ALSO"]
ENV = dict(os.environ, LC_ALL="C", MANWIDTH="200", MAN_KEEP_FORMATTING="", COLUMNS="80")
ENV.pop("VRS_LOG", None)
# A sanitizer build's leak report at exit is no part of the help.
ENV["ASAN_OPTIONS"] = "detect_leaks=0"


def run(command):
    r = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                       env=ENV, timeout=120)
    return r.stdout.decode("utf-8", "replace")


def options_of(help_text):
    """The option names in the option column of a help text: lines that start, after
    a short indent, with a dash."""
    names = []
    for line in help_text.splitlines():
        m = re.match(r"^ {1,4}(-[^\s].*?)(?:\s{2,}|\s*:\s|$)", line)
        if m:
            names += re.findall(r"(?<![\w-])--?[A-Za-z0-9][\w-]*", m.group(1))
    return names


def subcommands_of(help_text):
    subs, listing = [], False
    for line in help_text.splitlines():
        if re.match(r"^Subcommands:\s*$", line):
            listing = True
        elif listing and re.match(r"^  \S", line):
            subs.append(line.split()[0])
        elif listing and not line.strip():
            listing = False
    return subs


def has(text, option):
    return re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text) is not None


def section(page, heading):
    """The text under a top-level heading of the rendered page."""
    m = re.search(r"^" + re.escape(heading) + r"\n(.*?)(?=^\S|\Z)", page, re.S | re.M)
    return m.group(1) if m else None


def subsection(page, program, sub):
    """The text under the three-space heading of `program sub` in the rendered page."""
    m = re.search(r"^   " + re.escape(program + " " + sub) + r"\b[^\n]*\n(.*?)(?=^ {0,3}\S|\Z)", page,
                  re.S | re.M)
    return m.group(1) if m else None


def check(program, page_file):
    faults = []
    name = os.path.basename(program)
    page = run(["man", "-l", page_file])
    page = re.sub(r".\x08", "", page)
    if not page.strip():
        return ["%s: man -l %s shows nothing" % (name, page_file)]
    for heading in SECTIONS:
        body = section(page, heading)
        if body is None or not body.strip():
            faults.append("%s: the page has no %s" % (name, heading))
    synopsis = section(page, "SYNOPSIS") or ""
    if name not in synopsis:
        faults.append("%s: the SYNOPSIS does not show the program" % name)
    top = run([program, "--help"])
    options = options_of(top)
    if not options:
        faults.append("%s --help lists no option to compare" % name)
    described = section(page, "OPTIONS") or ""
    for option in options:
        if not has(described, option):
            faults.append("%s: %s is in --help but not under OPTIONS of the page" % (name, option))
    for sub in subcommands_of(top):
        text = subsection(page, name, sub)
        if text is None:
            faults.append("%s: the page has no section for the command %s" % (name, sub))
            continue
        for option in options_of(run([program, sub, "--help"])):
            if not has(text, option):
                faults.append("%s %s: %s is in --help but not on the page" % (name, sub, option))
    return faults


def main():
    faults = []
    pairs = [a.split("=", 1) for a in sys.argv[1:]]
    for program, page_file in pairs:
        faults += check(program, page_file)
    for f in faults:
        print("FAIL:", f)
    if not faults:
        print("every option of %s is on its page" % ", ".join(os.path.basename(p) for p, _ in pairs))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
