#!/usr/bin/env python3
"""Turns the command line's reference, docs/cli.md, into its man page.

    md2man.py docs/cli.md "what it does" VERSION DATE > flashvurn480-cli.1

Takes the Markdown this project writes (headings, paragraphs, fenced
blocks, tables, bullets, `code`, **bold**) up to the first heading that
names a benchmark, so the page says what the document says and nothing is
kept twice.
"""
import re
import sys


def inline(text):
    # roff's own characters first, then the Markdown marks.
    text = text.replace("\\", "\\e")
    def code(m):
        return "\\fB" + m.group(1).replace("-", "\\-") + "\\fR"
    text = re.sub(r"`([^`]+)`", code, text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", text)
    return text


def line_out(text):
    # A line may not start with a control character.
    return "\\&" + text if text[:1] in (".", "'") else text


def cells(row):
    return [c.strip() for c in row.strip().strip("|").split("|")]


def convert(lines, summary, version, date):
    out = []
    name = None
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            # Joined first: a `code` span may run over a line's end.
            out.append(line_out(inline(" ".join(paragraph))))
            paragraph.clear()

    i = 0
    while i < len(lines):
        line = lines[i].rstrip("\n")
        if line.startswith("#"):
            flush()
            level = len(line) - len(line.lstrip("#"))
            title = line[level:].strip()
            if "(bench/" in title:
                break
            if level == 1:
                name = title
                out.append(f'.TH "{title.upper()}" 1 "{date}" "{title} {version}" "User Commands"')
                out += [".SH NAME", f"{title} \\- {summary}"]
                # The page's first block shows how the program is called.
                fence = next(j for j in range(i + 1, len(lines)) if lines[j].startswith("```"))
                end = next(j for j in range(fence + 1, len(lines)) if lines[j].startswith("```"))
                out += [".SH SYNOPSIS", ".nf"]
                out += [line_out(inline("`" + l.rstrip() + "`")) for l in lines[fence + 1:end]]
                out += [".fi", ".SH DESCRIPTION"]
                del lines[fence:end + 1]
                i += 1
                continue
            out.append((".SH " if level == 2 else ".SS ") + inline(title.upper() if level == 2 else title))
        elif line.startswith("```"):
            flush()
            out.append(".PP")
            out.append(".RS 4")
            out.append(".nf")
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                out.append(line_out(lines[i].rstrip("\n").replace("\\", "\\e")))
                i += 1
            out.append(".fi")
            out.append(".RE")
        elif line.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            # The head row and its rule name the columns; each entry is a tag
            # and its text.
            for row in rows[2:]:
                out.append(".TP")
                out.append(line_out(inline(row[0])))
                out.append(line_out(inline(" ".join(row[1:]))))
            continue
        elif line.startswith("- "):
            flush()
            out.append(".IP \\(bu 2")
            out.append(line_out(inline(line[2:])))
        elif line.strip() == "":
            flush()
        else:
            paragraph.append(line.strip())
        i += 1
    flush()
    if name is None:
        raise SystemExit("md2man: no level-one heading to name the page")
    return out


def main():
    if len(sys.argv) != 5:
        raise SystemExit("usage: md2man.py FILE.md SUMMARY VERSION DATE")
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.readlines()
    print("\n".join(convert(lines, *sys.argv[2:])))


if __name__ == "__main__":
    main()
