#!/usr/bin/env python3
"""Builds a word frequency list from text that installed Debian packages carry.

Danish: the translations (.mo files, through msgunfmt) and Danish manual pages.
English: the original strings of the same translations and the English manual pages.
Writes "<word>\t<count>" lines (lower case, most frequent first) and prints how much of the
corpus the dictionary's word list covers.
"""
import argparse
import collections
import glob
import gzip
import os
import re
import subprocess
import sys

WORD = re.compile(r"[A-Za-zÀ-ÖØ-öø-ÿ]+(?:'[A-Za-zÀ-ÖØ-öø-ÿ]+)?")
ROFF = re.compile(r"^\.[A-Za-z]+\s?|\\f[BIRP]|\\-|\\\(..|\\[&e]")


def mo_strings(path, want_translation):
    try:
        po = subprocess.run(["msgunfmt", path], capture_output=True, text=True, errors="replace",
                            timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return
    key = "msgstr" if want_translation else "msgid"
    current = None
    for line in po.splitlines():
        if line.startswith("msgid") or line.startswith("msgstr"):
            current = line.split(" ", 1)[0].split("[", 1)[0]
            line = line.split(" ", 1)[1] if " " in line else ""
        elif not line.startswith('"'):
            current = None
            continue
        if current in (key, key + "_plural"):
            yield line.strip().strip('"').replace("\\n", " ").replace("&", "").replace("_", "")


def man_text(path):
    try:
        with gzip.open(path, "rt", errors="replace") as f:
            for line in f:
                if line.startswith(".\\\"") or line.startswith("'\\\""):
                    continue
                yield ROFF.sub(" ", line)
    except OSError:
        return


def corpus(language, max_man_pages):
    mos = sorted(glob.glob("/usr/share/locale/da/LC_MESSAGES/*.mo") +
                 glob.glob("/usr/share/locale-langpack/da/LC_MESSAGES/*.mo"))
    for path in mos:
        yield from mo_strings(path, language == "da")
    if language == "da":
        pages = sorted(glob.glob("/usr/share/man/da/**/*.gz", recursive=True))
    else:
        pages = sorted(glob.glob("/usr/share/man/man[1-8]/*.gz"))[:max_man_pages]
    for path in pages:
        yield from man_text(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("language", choices=["da", "en"])
    ap.add_argument("word_list", help="the dictionary's expanded word list, to measure coverage")
    ap.add_argument("out")
    ap.add_argument("--max-man-pages", type=int, default=30000)
    args = ap.parse_args()

    counts = collections.Counter()
    for text in corpus(args.language, args.max_man_pages):
        for word in WORD.findall(text):
            if len(word) > 1 or word.lower() in ("a", "i", "å", "ø"):
                counts[word.lower()] += 1
    with open(args.word_list, encoding="utf-8") as f:
        dictionary = {w.strip().lower() for w in f if w.strip()}
    known = {w: c for w, c in counts.items() if w in dictionary}
    with open(args.out, "w", encoding="utf-8") as out:
        for word, count in sorted(known.items(), key=lambda kv: (-kv[1], kv[0])):
            out.write(f"{word}\t{count}\n")
    tokens = sum(counts.values())
    covered = sum(known.values())
    print(f"{args.language}: {tokens} corpus words, {len(counts)} distinct; "
          f"{covered / max(tokens, 1):.1%} of corpus words are in the word list; "
          f"{len(known)} of {len(dictionary)} word-list forms "
          f"({len(known) / max(len(dictionary), 1):.1%}) have a count", file=sys.stderr)


if __name__ == "__main__":
    main()
