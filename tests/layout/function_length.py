#!/usr/bin/env python3
"""No function of sdk/ runs over 80 lines, from its signature to its closing brace.

Reads the sources as text: comments and literals are blanked, then each brace is
classed by what precedes it (a namespace, a class, a function's signature, or a
block inside a function), so lambdas and blocks count towards the function that
holds them. Prints every function over the limit and fails if there is one.
"""
import pathlib
import re
import sys

LIMIT = 80


def blank(text):
    """Comments, strings and character literals as spaces, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
            out.append(c + " " * max(0, j - i - 2) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(text):
    """(first line, last line, signature) of every function body."""
    # Preprocessor lines (with their continuations) are no part of a statement.
    text = re.sub(r"(?m)^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", lambda m: re.sub(r"[^\n]", " ", m.group(0)), blank(text))
    stack = []  # kinds: ns, class, fn, block
    statement, start = "", None
    line = 1
    found = []
    for c in text:
        if c == "\n":
            line += 1
        inside = any(k == "fn" for k, _, _ in stack)
        if c == "{":
            s = statement.strip()
            if inside:
                kind = "block"
            elif re.search(r"\b(namespace|extern)\b", s) and "(" not in s:
                kind = "ns"
            elif re.search(r"\b(class|struct|union|enum)\b", s) and ")" not in s:
                kind = "class"
            elif ")" in s and not re.search(r"=\s*[^=]*$", s.split("(")[0]):
                kind = "fn"
            else:
                kind = "block"
            stack.append((kind, start if start is not None else line, s))
            statement, start = "", None
        elif c == "}":
            if stack:
                kind, first, sig = stack.pop()
                if kind == "fn":
                    found.append((first, line, " ".join(sig.split())))
            statement, start = "", None
        elif c == ";":
            statement, start = "", None
        else:
            if not inside:
                if start is None and not c.isspace():
                    start = line
                statement += c
                # Access labels end a statement in a class.
                if re.search(r"\b(public|private|protected)\s*:$", statement) :
                    statement, start = "", None
    return found


def main(root):
    faults = 0
    for path in sorted(pathlib.Path(root, "sdk").rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc"):
            continue
        for first, last, sig in functions(path.read_text(errors="replace")):
            length = last - first + 1
            if length > LIMIT:
                print(f"{path.relative_to(root)}:{first}: {length} lines: {sig[:90]}")
                faults += 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
