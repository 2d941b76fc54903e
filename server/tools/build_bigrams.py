#!/usr/bin/env python3
"""Keeps the corpus counts that the service's confusion model needs: each pair of neighbours in
which a confusable word takes part, and each confusable word's own count.

The confusable words are those of the "~" lines of the language's rules file and, where the
rules say "~ %verbs", every Danish present-tense form and infinitive of the grammar file.
Writes "<left> <right>\\t<count>" lines for the pairs and "<word>\\t<count>" for the words, sorted.
"""
import argparse
import gzip
import sys


def confusable_words(rules_path, grammar_path):
    words, verbs = set(), False
    with open(rules_path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0] != "~":
                continue
            if fields[1:] == ["%verbs"]:
                verbs = True
            else:
                words.update(fields[1:])
    if verbs and grammar_path:
        with gzip.open(grammar_path, "rt", encoding="utf-8") as f:
            for line in f:
                form, classes, _ = line.rstrip("\n").split("\t")
                if "p" in classes or "i" in classes:
                    words.add(form)
    return words


def arguments():
    """The command line, which the data command's check reads as well."""
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--rules", required=True)
    ap.add_argument("--grammar", help="da.grammar.gz, for \"~ %%verbs\"")
    ap.add_argument("--pairs", required=True, help="all pairs, from build_frequency.py --bigrams")
    ap.add_argument("--counts", required=True, help="the corpus word counts")
    ap.add_argument("--out", required=True)
    return ap


def main():
    args = arguments().parse_args()

    words = confusable_words(args.rules, args.grammar)
    lines = []
    with open(args.pairs, encoding="utf-8") as f:
        for line in f:
            pair = line.split("\t", 1)[0]
            left, _, right = pair.partition(" ")
            if left in words or right in words:
                lines.append(line)
    with open(args.counts, encoding="utf-8") as f:
        lines.extend(line for line in f if line.split("\t", 1)[0] in words)
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("".join(sorted(lines)))
    print(f"build_bigrams: {len(words)} confusable words, {len(lines)} lines", file=sys.stderr)


if __name__ == "__main__":
    main()
