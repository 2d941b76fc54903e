#!/usr/bin/env python3
"""Checks that make_service_data.sh calls its Python tools with arguments that their command lines
accept, without running anything: every "python3 server/tools/<tool>.py ..." call of the script is
parsed by that tool's own argparse parser (its arguments() function). A tool that gains a required
argument the script does not pass fails here, in the test command, instead of in a maintainer's
rebuild minutes later.

Shell words are taken as written ("$work/da.words" is a file name like any other), except a loop's
variable ("for code in da en", and "code=${pair%%:*}" of "for pair in da:da_DK ..."), which takes
each of its values, and an array expansion such as "${grammar[@]}", which is tried with each value
the script gives the array.
"""
import argparse
import contextlib
import importlib
import io
import os
import re
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CALL = re.compile(r"^\s*python3\s+server/tools/(\w+)\.py\s+(.*)$")
LOOP = re.compile(r"^\s*for\s+(\w+)\s+in\s+([^;]*);\s*do\b")
PREFIX_OF = re.compile(r"^\s*(\w+)=\$\{(\w+)%%:\*\}\s*$")
ARRAY_SET = re.compile(r"^\s*\[.*\]\s*&&\s*(\w+)=\((.*)\)\s*$|^\s*(\w+)=\((.*)\)\s*$")


def logical_lines(text):
    """The script's lines with backslash continuations joined."""
    joined = []
    current = ""
    for line in text.splitlines():
        if line.rstrip().endswith("\\"):
            current += line.rstrip()[:-1] + " "
            continue
        joined.append(current + line)
        current = ""
    if current:
        joined.append(current)
    return joined


def array_values(lines):
    """Every value the script gives each array ("grammar=()", "grammar=(--grammar x)")."""
    values = {}
    for line in lines:
        match = ARRAY_SET.match(line)
        if not match:
            continue
        name = match.group(1) or match.group(3)
        words = match.group(2) if match.group(1) else match.group(4)
        values.setdefault(name, []).append(shlex.split(words))
    return values


def loop_values(lines):
    """The values of each loop variable, and of variables cut from them ("${pair%%:*}")."""
    values = {}
    for line in lines:
        loop = LOOP.match(line)
        if loop:
            values[loop.group(1)] = shlex.split(loop.group(2))
        prefix = PREFIX_OF.match(line)
        if prefix and prefix.group(2) in values:
            values[prefix.group(1)] = [v.split(":", 1)[0] for v in values[prefix.group(2)]]
    return values


def with_loop_values(words, loops):
    """The call's words once per value of each loop variable it names."""
    results = [words]
    for name, values in loops.items():
        pattern = re.compile(r"\$\{?" + name + r"\b\}?")
        if not any(pattern.search(w) for w in words):
            continue
        results = [[pattern.sub(v, w) for w in r] for r in results for v in values]
    return results


def variants(words, arrays):
    """The argument lists a call may have, one per value of each array it expands."""
    results = [[]]
    for word in words:
        expansion = re.fullmatch(r"\$\{(\w+)\[@\]\}", word)
        if not expansion:
            results = [r + [word] for r in results]
            continue
        options = arrays.get(expansion.group(1), [[]])
        results = [r + value for r in results for value in options]
    return results


def check(script):
    with open(script, encoding="utf-8") as f:
        lines = logical_lines(f.read())
    arrays = array_values(lines)
    loops = loop_values(lines)
    sys.path.insert(0, HERE)
    problems = []
    calls = 0
    for line in lines:
        match = CALL.match(line)
        if not match:
            continue
        tool, rest = match.groups()
        words = shlex.split(rest.split(" >", 1)[0].split(" 2>", 1)[0], comments=True)
        parser = importlib.import_module(tool).arguments()
        if not isinstance(parser, argparse.ArgumentParser):
            problems.append(f"{tool}.py: arguments() gives no parser")
            continue
        for argv in (v for w in with_loop_values(words, loops) for v in variants(w, arrays)):
            calls += 1
            error = io.StringIO()
            try:
                with contextlib.redirect_stderr(error):
                    parser.parse_args(argv)
            except SystemExit:
                problems.append(f"{tool}.py {' '.join(argv)}\n  {error.getvalue().strip()}")
    return calls, problems


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--script", default=os.path.join(HERE, "make_service_data.sh"))
    args = ap.parse_args()
    calls, problems = check(args.script)
    if not calls:
        print(f"check_data_command: no tool calls found in {args.script}", file=sys.stderr)
        return 1
    for problem in problems:
        print(f"check_data_command: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"check_data_command: {calls} tool calls of {os.path.basename(args.script)} parse")
    return 0


if __name__ == "__main__":
    sys.exit(main())
