#!/usr/bin/env python3
"""Checks that a program's --help and its man page describe the same command line.

    help-matches-man.py PROGRAM MANPAGE [SUBCOMMAND...]

Reads `PROGRAM --help` and `PROGRAM SUBCOMMAND --help` for each SUBCOMMAND, and the man
page's roff source (plain or .gz). The man page must name every option, subcommand,
argument, choice and file type that the help names, and the help every option that the
man page names. Prints what differs; exits 1 when anything does.
"""
import gzip
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[a-zA-Z][a-zA-Z0-9-]*)")


def run_help(program, *words):
    result = subprocess.run([program, *words, "--help"], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise SystemExit(f"{program} {' '.join(words)} --help failed ({result.returncode}): {result.stderr}")
    return result.stdout


def man_text(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as page:
        lines = [line for line in page if not line.startswith('.\\"')]   # no comments
    text = "".join(lines)
    text = text.replace("\\-", "-").replace("\\(lq", '"').replace("\\(rq", '"')
    return re.sub(r"\\f[BIRP]", "", text)


def words_of(text):
    return set(re.findall(r"[\w.-]+", text))


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    program, man_path, subcommands = sys.argv[1], sys.argv[2], sys.argv[3:]
    helps = [run_help(program)] + [run_help(program, sub) for sub in subcommands]
    help_text = "\n".join(helps)
    man = man_text(man_path)
    man_words = words_of(man)
    problems = []

    help_options = set(OPTION.findall(help_text))
    man_options = set(OPTION.findall(man))
    for option in sorted(help_options - man_options):
        problems.append(f"the man page does not name the option {option}")
    for option in sorted(man_options - help_options):
        problems.append(f"--help does not name the option {option} of the man page")

    # Subcommands, arguments in capitals, the choices of an option and the file types.
    named = set(subcommands)
    for usage in re.findall(r"^Usage: .*$", help_text, re.MULTILINE):
        named |= set(re.findall(r"\b[A-Z][A-Z_]{2,}\b", usage)) - {"OPTIONS", "SUBCOMMAND"}
    for choices in re.findall(r"\{([^}]*)\}", help_text):
        named |= set(choices.split(","))
    for types in re.findall(r"comma list of ([a-z0-9,]+)", help_text):
        named |= {name for name in types.split(",") if name}
    for word in sorted(named - man_words):
        problems.append(f"the man page does not mention {word!r}, which --help names")
    if not named and not help_options:
        problems.append("--help names nothing to compare")

    for problem in problems:
        print(f"{man_path}: {problem}")
    if not problems:
        print(f"{man_path}: agrees with --help ({len(help_options)} options, {len(named)} names)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
