#!/usr/bin/env python3
"""Writes the Danish verb forms that the service's context rules need, from the Danish
morphological analyser of apertium-dan-nor (lttoolbox's lt-proc).

Every lower-case form of the service's Danish word list (and its likely present tense) is analysed; each form with a verb reading
becomes one line "<form>\t<classes>\t<verb lemma>", sorted, where classes holds one letter per kind
of reading the form has:
  i  infinitive            p  present tense         t  past tense
  m  modal or auxiliary verb (finite)               v  another verb form (imperative, participle)
  n  noun, singular        s  noun, plural          a  adjective          d  adverb
Only forms with a verb reading are written: they are what the rules look up.
"""
import argparse
import re
import subprocess
import sys

UNIT = re.compile(r"\^([^/$]*)/([^$]*)\$")


def classes_of(reading):
    """The classes of one analysis "lemma<tag><tag>..."; compounds and prefixes say nothing."""
    if "+" in reading or "compound" in reading or "<cmp>" in reading or reading.startswith("*"):
        return "", None
    lemma = reading.split("<", 1)[0]
    tags = re.findall(r"<([^>]+)>", reading)
    if not tags:
        return "", None
    kind = tags[0]
    if kind in ("vbmod", "vaux"):
        return ("m" if "pres" in tags or "past" in tags else "v"), lemma
    if kind in ("vblex", "vbser", "vbhaver"):
        if "pasv" in tags:
            return "v", lemma
        if "inf" in tags:
            return "i", lemma
        if "pres" in tags:
            return "p", lemma
        if "past" in tags:
            return "t", lemma
        return "v", lemma
    if kind == "n":
        return ("s" if "pl" in tags else "n"), None
    if kind == "adj":
        return "a", None
    if kind == "adv":
        return "d", None
    return "", None


def arguments():
    """The command line, which the data command's check reads as well."""
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--analyser", required=True, help="dan-nob.automorf.bin")
    ap.add_argument("--words", required=True, help="the service's Danish word list")
    ap.add_argument("--out", required=True)
    return ap


def main():
    args = arguments().parse_args()

    with open(args.words, encoding="utf-8") as f:
        words = {w.strip() for w in f if w.strip() and w.strip().islower()}
    # The word list holds the dictionary's stems and few of their inflections (Hunspell knows the
    # rest by its affix rules), so the present tense of each form in -e and the stem of each form
    # in -er are analysed too.
    derived = {w + "r" for w in words if w.endswith("e")} | {w[:-1] for w in words
                                                             if w.endswith("er")}
    forms = sorted(words | derived)
    analysed = subprocess.run(["lt-proc", args.analyser], input="\n".join(forms) + "\n",
                              capture_output=True, text=True, check=True).stdout
    lines = []
    for surface, readings in UNIT.findall(analysed):
        classes, lemma = set(), None
        for reading in readings.split("/"):
            c, l = classes_of(reading)
            classes.update(c)
            if l and (lemma is None or c in "ip"):
                lemma = l
        if lemma and classes & set("iptmv"):
            lines.append(f"{surface}\t{''.join(sorted(classes))}\t{lemma}\n")
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("".join(sorted(set(lines))))
    print(f"build_grammar: {len(forms)} forms analysed, {len(lines)} with a verb reading",
          file=sys.stderr)


if __name__ == "__main__":
    main()
