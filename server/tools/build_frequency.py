#!/usr/bin/env python3
"""Builds a word frequency list from text that installed Debian packages carry.

Danish: the translations (.mo files, through msgunfmt) and Danish manual pages.
English: the original strings of the same translations and the English manual pages.
Writes "<word>\t<count>" lines for every word of the corpus (lower case, most frequent first);
the word-list tool keeps the counts of the dictionary's forms and adds the corpus words that
Hunspell accepts but the expanded dictionary lacks (compounds, mostly).
One string of the translations in three is held out for the evaluation (bench/server).

Only files of the packages named in --packages are read: the corpus comes from named sources
alone, never from whatever else happens to be installed. --sources lists every file read, so that
the maintainer command can name the packages and versions the counts come from.
"""
import argparse
import collections
import glob
import gzip
import hashlib
import os
import re
import subprocess
import sys
import zipfile

WORD = re.compile(r"[A-Za-zÀ-ÖØ-öø-ÿ]+(?:'[A-Za-zÀ-ÖØ-öø-ÿ]+)?")
# Punctuation that ends a clause: neighbours across it are no pair.
CLAUSE_BREAK = re.compile(r"[.,;:!?()\[\]{}\"“”«»\n|<>=/\\*#]+")
ROFF = re.compile(r"^\.[A-Za-z]+\s?|\\f[BIRP]|\\-|\\\(..|\\[&e]")


def package_files(packages_list):
    """Every file owned by the packages named in <packages_list> ("name [version]" lines, # comments)."""
    files = set()
    with open(packages_list, encoding="utf-8") as listing:
        names = {line.split()[0] for line in listing if line.strip() and not line.startswith("#")}
    for package in sorted(names):
        out = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True).stdout
        files.update(out.split())
    return files


_SOURCE_FILES = set()


def read_only_packages(packages_list):
    """From now on, read only the files of the packages named in <packages_list>."""
    _SOURCE_FILES.update(package_files(packages_list))


def allowed(path):
    return path in _SOURCE_FILES or os.path.realpath(path) in _SOURCE_FILES


def mo_strings(path, want_translation):
    """The whole strings of a translation file: its translations or its English originals."""
    try:
        po = subprocess.run(["msgunfmt", path], capture_output=True, text=True, errors="replace",
                            timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return
    key = "msgstr" if want_translation else "msgid"
    current, parts = None, []
    for line in po.splitlines() + [""]:
        if line.startswith('"'):
            parts.append(line.strip('"'))
            continue
        # Any other line ends the string under way.
        if current in (key, key + "_plural") and parts:
            yield "".join(parts)
        current, parts = None, []
        if line.startswith("msg"):
            current = line.split(" ", 1)[0].split("[", 1)[0]
            parts = [line.split(" ", 1)[1].strip('"')] if " " in line else []


def is_held_out(text):
    """One string in three is kept for the evaluation's clean sentences and never counted here,
    so that the evaluation measures the service on text that it has not seen."""
    return hashlib.sha1(text.encode()).digest()[0] % 3 == 0


# The files read so far, for --sources.
SOURCES = []


def translation_strings(language, held_out):
    """The strings of the installed Danish translations on one side of the evaluation split, with
    escapes and keyboard accelerators taken out."""
    mos = sorted(glob.glob("/usr/share/locale/da/LC_MESSAGES/*.mo") +
                 glob.glob("/usr/share/locale-langpack/da/LC_MESSAGES/*.mo"))
    for path in filter(allowed, mos):
        SOURCES.append(path)
        for text in mo_strings(path, language == "da"):
            if is_held_out(text) != held_out:
                continue
            yield (text.replace("\\n", " ").replace('\\"', '"').replace("&", "")
                   .replace("_", "").strip())


def man_text(path):
    try:
        with gzip.open(path, "rt", errors="replace") as f:
            for line in f:
                if line.startswith(".\\\"") or line.startswith("'\\\""):
                    continue
                yield ROFF.sub(" ", line)
    except OSError:
        return


FTL_VALUE = re.compile(r"^\s*(?:[-\w.]+\s*=|\.[\w-]+\s*=)?\s*(.*)$")
PLACEABLE = re.compile(r"\{[^{}]*\}|<[^<>]*>|&[\w.#-]+;|%\S*[sdS]")


def langpack_strings(path):
    """The strings of a language pack (.xpi): Fluent (.ftl) values and attributes, .properties
    values and DTD entity values, with placeholders and markup taken out."""
    try:
        archive = zipfile.ZipFile(path)
    except (OSError, zipfile.BadZipFile):
        return
    for name in sorted(archive.namelist()):
        text = archive.read(name).decode("utf-8", "replace")
        if name.endswith(".ftl"):
            values = (FTL_VALUE.match(line).group(1) for line in text.splitlines()
                      if line.strip() and not line.lstrip().startswith(("#", "[", "*")))
        elif name.endswith(".properties"):
            values = (line.split("=", 1)[1] for line in text.splitlines()
                      if "=" in line and not line.lstrip().startswith("#"))
        elif name.endswith(".dtd"):
            values = re.findall(r'<!ENTITY\s+\S+\s+"([^"]*)"', text)
        else:
            continue
        for value in values:
            yield PLACEABLE.sub(" ", value)


def package_text(language, folder):
    """Danish text of the language packs and manual pages unpacked into `folder` (the maintainer
    command unpacks the packages it names there)."""
    if not folder or language != "da":
        return
    for path in sorted(glob.glob(os.path.join(folder, "**", "*.xpi"), recursive=True)):
        SOURCES.append(path)
        yield from langpack_strings(path)
    for path in sorted(glob.glob(os.path.join(folder, "usr/share/man/da/**/*.gz"),
                                 recursive=True)):
        SOURCES.append(path)
        yield from man_text(path)


def corpus(language, max_man_pages, unpacked=None):
    yield from translation_strings(language, held_out=False)
    yield from package_text(language, unpacked)
    if language == "da":
        pages = sorted(glob.glob("/usr/share/man/da/**/*.gz", recursive=True))
    else:
        pages = sorted(glob.glob("/usr/share/man/man[1-8]/*.gz"))[:max_man_pages]
    for path in filter(allowed, pages):
        SOURCES.append(path)
        yield from man_text(path)


def arguments():
    """The command line, which the data command's check reads as well."""
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("language", choices=["da", "en"])
    ap.add_argument("out")
    ap.add_argument("--max-man-pages", type=int, default=30000)
    ap.add_argument("--packages", required=True,
                    help="the list of source packages whose text may be read")
    ap.add_argument("--sources", help="write the paths of the files read here")
    ap.add_argument("--unpacked", help="a folder of unpacked packages whose Danish language "
                                       "packs and manual pages join the corpus")
    ap.add_argument("--bigrams", help="also write \"<word> <word>\\t<count>\" for each pair of "
                                      "neighbours within a clause here")
    return ap


def main():
    args = arguments().parse_args()
    read_only_packages(args.packages)

    counts = collections.Counter()
    pairs = collections.Counter()
    for text in corpus(args.language, args.max_man_pages, args.unpacked):
        for word in WORD.findall(text):
            if len(word) > 1 or word.lower() in ("a", "i", "å", "ø"):
                counts[word.lower()] += 1
        if args.bigrams:
            for clause in CLAUSE_BREAK.split(text):
                words = [w.lower() for w in WORD.findall(clause)]
                pairs.update(zip(words, words[1:]))
    if args.bigrams:
        with open(args.bigrams, "w", encoding="utf-8") as out:
            for (a, b), count in sorted(pairs.items()):
                out.write(f"{a} {b}\t{count}\n")
    with open(args.out, "w", encoding="utf-8") as out:
        for word, count in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])):
            out.write(f"{word}\t{count}\n")
    if args.sources:
        with open(args.sources, "w", encoding="utf-8") as out:
            out.write("".join(path + "\n" for path in SOURCES))
    print(f"{args.language}: {sum(counts.values())} corpus words, {len(counts)} distinct",
          file=sys.stderr)


if __name__ == "__main__":
    main()
