#!/usr/bin/env python3
"""Checks that every relative link of README.md and the Markdown files under
docs/ resolves: the file or folder it names exists and, with a "#part", that
file has a heading of that anchor. Addresses with a scheme (https:, mailto:)
are not fetched. Links inside code (fenced blocks and `spans`) are not links.

usage: check-links.py [tree]   (default: this repository)
Prints "<file>:<line>: broken link <target> (<why>)" for each broken link and
exits 1 when there is one.
"""

import os
import re
import sys

INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HTML_SOURCE = re.compile(r"<(?:img|a)\s[^>]*?(?:src|href)=\"([^\"]+)\"", re.IGNORECASE)
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def markdown_files(tree):
    readme = os.path.join(tree, "README.md")
    if os.path.isfile(readme):
        yield readme
    docs = os.path.join(tree, "docs")
    for folder, subfolders, names in os.walk(docs):
        subfolders.sort()
        for name in sorted(names):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def text_lines(path):
    """The lines of the file outside fenced code, with code spans blanked."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    fence = None
    for number, line in enumerate(lines, 1):
        opening = FENCE.match(line)
        if fence is not None:
            if opening and opening.group(1) == fence:
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def slug(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped,
    spaces as hyphens."""
    text = re.sub(r"`|\*\*|__", "", heading)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors_of(path, cache={}):
    if path not in cache:
        found = set()
        counts = {}
        for _, line in text_lines(path):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            n = counts.get(base, 0)
            counts[base] = n + 1
            found.add(base if n == 0 else "%s-%d" % (base, n))
        cache[path] = found
    return cache[path]


def targets(line):
    for pattern in (INLINE_LINK, HTML_SOURCE):
        for match in pattern.finditer(line):
            yield match.group(1)
    match = REFERENCE_DEFINITION.match(line)
    if match:
        yield match.group(1)


def why_broken(source, target, tree):
    if SCHEME.match(target) or target.startswith("//"):
        return None
    path, _, anchor = target.partition("#")
    if path:
        if path.startswith("/"):
            return "absolute paths do not resolve outside this tree"
        resolved = os.path.normpath(os.path.join(os.path.dirname(source), path))
        if os.path.relpath(resolved, tree).startswith(".."):
            return "outside the repository"
        if not os.path.exists(resolved):
            return "no such file"
    else:
        resolved = source
    if anchor and resolved.endswith(".md") and os.path.isfile(resolved):
        if anchor.lower() not in anchors_of(resolved):
            return "no heading #" + anchor
    return None


def main():
    tree = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    broken = 0
    for path in markdown_files(tree):
        for number, line in text_lines(path):
            for target in targets(line):
                why = why_broken(path, target, tree)
                if why:
                    print("%s:%d: broken link %s (%s)" % (os.path.relpath(path, tree), number, target, why))
                    broken += 1
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
