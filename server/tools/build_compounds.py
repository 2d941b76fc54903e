#!/usr/bin/env python3
"""Writes the Danish compounds that a writer may split in two ("sommer ferie" for "sommerferie"),
for the service's context rules, from the service's Danish word list and the Danish analyser and
generator of apertium-dan-nor (lttoolbox's lt-proc).

A word form of the list is kept as "<first> <second>" when it is the two forms written together,
each of at least three letters, and the analyser reads:
- the whole as a noun;
- the first part as a singular indefinite noun or an infinitive ("køle skab"), and as nothing
  that may stand before a noun in its own right: no adjective ("stor by" is right beside "storby"), adverb, preposition, pronoun,
  article, numeral, conjunction or finite verb;
- the second part as a noun and as no finite verb, adjective, adverb or the like ("hvis far ser").
The inflections of such a whole that the list lacks come from the Danish generator of the same
package ("sommerferien", "sommerferierne"), split after the same first part.
A first part that is also an infinitive ("vaske tøj" beside "vasketøj") gets the flag "v": the
service joins those only after an article or a possessive. Pairs that the corpus uses as two
words (--pairs, "<left> <right>\\t<count>" lines) at least twice, and pairs of two English words
(--english-words: "computer program" in quoted English), are left out.
"""
import argparse
import gzip
import re
import subprocess
import sys

UNIT = re.compile(r"\^([^/$]*)/([^$]*)\$")
MIN_PART = 3
# Parts of speech that may stand before a noun in their own right, or make a clause of their own.
BLOCKING = {"adj", "adv", "pr", "prn", "det", "num", "cnjcoo", "cnjsub", "cnjadv", "ij", "vaux",
            "vbmod", "vbser", "vbhaver", "preadv", "part", "np", "abbr"}


def readings_of(analysis):
    """The main readings of one analysis: compound parts and unknown words say nothing."""
    for reading in analysis.split("/"):
        if reading.startswith("*") or "<cmp>" in reading or "compound-only" in reading:
            continue
        if "+" in reading:
            continue
        yield re.findall(r"<([^>]+)>", reading)


def kinds_of(analysis):
    """What one word form can be: "noun", "noun_sg_ind", "inf", "finite", "imp", "blocking"."""
    kinds = set()
    for tags in readings_of(analysis):
        if not tags:
            continue
        head = tags[0]
        if head == "n":
            kinds.add("noun")
            if "sg" in tags and "ind" in tags:
                kinds.add("noun_sg_ind")
        elif head == "vblex":
            if "inf" in tags:
                kinds.add("inf")
            elif "imp" in tags:
                kinds.add("imp")
            elif "pres" in tags or "past" in tags:
                kinds.add("finite")
            else:
                kinds.add("blocking")  # participles are adjectives in all but name
        elif head in BLOCKING:
            kinds.add("blocking")
        else:
            kinds.add("blocking")
    return kinds


def noun_stems(surface, analysis):
    """"<lemma><n><gender>" of each singular indefinite noun reading of the surface form itself."""
    for reading in analysis.split("/"):
        tags = re.findall(r"<([^>]+)>", reading)
        lemma = reading.split("<", 1)[0]
        if (lemma == surface and len(tags) >= 4 and tags[0] == "n" and tags[2:4] == ["sg", "ind"]
                and "<cmp>" not in reading and "compound-only" not in reading):
            yield f"{lemma}<n><{tags[1]}>"


# The inflections of a noun that the word list may lack ("sommerferien", "sommerferierne").
INFLECTIONS = ["<sg><def>", "<pl><ind>", "<pl><def>", "<sg><ind><gen>", "<sg><def><gen>",
               "<pl><ind><gen>", "<pl><def><gen>"]


def analyse(analyser, forms):
    out = subprocess.run(["lt-proc", analyser], input="\n".join(forms) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return dict(UNIT.findall(out))


def inflected(generator, stems):
    """The inflected forms of each noun stem, by stem, from the Danish generator."""
    requests = [(stem, ending) for stem in sorted(stems) for ending in INFLECTIONS]
    out = subprocess.run(["lt-proc", "-g", generator],
                         input="".join(f"^{stem}{ending}$\n" for stem, ending in requests),
                         capture_output=True, text=True, check=True).stdout.split("\n")
    forms = {}
    for (stem, _), form in zip(requests, out):
        if form and form[0] not in "#@*" and form.isalpha():
            forms.setdefault(stem, set()).add(form)
    return forms


def read_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f]


def arguments():
    """The command line, which the data command's check reads as well."""
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--analyser", required=True, help="dan-nob.automorf.bin")
    ap.add_argument("--generator", required=True, help="nor-dan.autogen.bin")
    ap.add_argument("--words", required=True, help="the service's Danish word list (da.words)")
    ap.add_argument("--pairs", help="the corpus pairs, from build_frequency.py --bigrams")
    ap.add_argument("--english-words", help="the English word list (en.words): a pair of two "
                                             "English words is left apart")
    ap.add_argument("--out", required=True)
    return ap


def main():
    args = arguments().parse_args()

    words = {w for w in read_lines(args.words) if w and w.islower() and w.isalpha()}
    splits = []
    for word in words:
        for i in range(MIN_PART, len(word) - MIN_PART + 1):
            first, second = word[:i], word[i:]
            if first in words and second in words:
                splits.append((first, second, word))
    analyses = analyse(args.analyser, sorted({f for split in splits for f in split}))
    # The joined words of the list that are nouns, inflected as the list may not have them: their
    # forms that still begin with the first part give more splits ("sommer ferien").
    stems_of = {word: set(noun_stems(word, analyses.get(word, ""))) for _, _, word in splits}
    forms_of = inflected(args.generator, set().union(*stems_of.values()))
    more = set()
    for first, _, word in splits:
        for stem in stems_of[word]:
            for form in forms_of.get(stem, ()):
                if form.startswith(first) and len(form) - len(first) >= MIN_PART:
                    more.add((first, form[len(first):], form))
    more -= set(splits)
    analyses.update(analyse(args.analyser, sorted({f for split in more for f in split[1:]})))
    splits.extend(sorted(more))
    kinds = {surface: kinds_of(analysis) for surface, analysis in analyses.items()}

    seen_apart = set()
    if args.pairs:
        for line in read_lines(args.pairs):
            pair, _, count = line.partition("\t")
            if count.isdigit() and int(count) >= 2:
                seen_apart.add(pair)

    # Danish text quotes English ("a computer program"), where the two words are right apart.
    english = set()
    if args.english_words:
        english = {w.lower() for w in read_lines(args.english_words)}

    lines = set()
    for first, second, word in splits:
        if first in english and second in english:
            continue
        whole, head, tail = kinds.get(word, set()), kinds.get(first, set()), kinds.get(second, set())
        if "noun" not in whole or not head & {"noun_sg_ind", "inf"} or "noun" not in tail:
            continue
        if head & {"blocking", "finite"} or tail & {"blocking", "finite", "inf"}:
            continue
        if f"{first} {second}" in seen_apart:
            continue
        lines.add(f"{first} {second}\tv\n" if "inf" in head else f"{first} {second}\n")
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("".join(sorted(lines)))
    print(f"build_compounds: {len(splits)} splits of {len(words)} forms, {len(lines)} kept",
          file=sys.stderr)


if __name__ == "__main__":
    main()
