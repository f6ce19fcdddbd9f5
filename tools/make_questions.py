#!/usr/bin/env python3
"""Builds the seven shipped question files from the question pool.

    tools/make_questions.py          check the pool, write questions/*.tes and
                                     src/base/question_file_sizes.h
    tools/make_questions.py --check  check the pool and that the shipped files
                                     and the size header are what this tool
                                     would write; writes nothing
    tools/make_questions.py --stats  also print each file's openings

The pool is questions/pool/NN-short-name.txt, NN = 01..30, plain ASCII text
with LF line ends: line 1 is "# " and the section title, then exactly 50
questions ordered from mild to wild, each written "T question" with T a tier
digit and one blank, then optionally pairs of lines "M: " and "F: " with male
and female wordings for the two 100-question tests (the k-th "M: " line pairs
with the k-th "F: " line of the same file).

Tiers rank a file's questions from its best, so that the smaller tests take
the best ones: 10 of tier 1, 10 of tier 2, 5 of tier 3, 15 of tier 4 and 10
of tier 5 in every file. A test of tier t takes, from each of its sections,
the questions of tiers 1..t, in the order of the file:

    Pur100M, Pur100F   tier 1, 10 per section     Pur400   tier 3, 25
    Pur200, Pur500     tier 2, 20 per section     Pur1000  tier 4, 40
                                                  Pur1500  tier 5, all 50

Every test holds the core sections (pool files 01, 02, 03, 04 and 29). The
two 100-question tests hold the core and five more fixed sections, among
them every file with gendered wordings; each other test adds sections drawn
at random from all the files outside the core. A test's sections are then
shuffled, core and others alike.

Gendered wordings: a file's k pairs take, in the two 100-question tests, the
places of its last k tier-1 questions, the male wording in Pur100M and the
female one in Pur100F. So a pair is written to stand at the cheeky end of
the section, and a file holding pairs keeps its tier-1 questions for the
other tests.

The output is the same on every run: all choices come from random.Random
with fixed seeds. Any rule broken, in the pool or in what was written, stops
the tool with a message and exit code 1. Python 3 standard library only; the
build never runs this tool.
"""

import argparse
import collections
import random
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
POOL_DIR = ROOT / "questions" / "pool"
OUT_DIR = ROOT / "questions"
SIZE_HEADER = ROOT / "src" / "base" / "question_file_sizes.h"

SEED = 1989

POOL_SECTIONS = 30        # pool files 01..30
POOL_QUESTIONS = 50       # questions in each pool file
TIER_COUNTS = {1: 10, 2: 10, 3: 5, 4: 15, 5: 10}
TIER1_WILD_HALF = 4       # tier-1 questions among a file's wilder 25, at least
MAX_PAIRS = 5             # gendered pairs in a file: at most half its tier 1
POOL_LINE_MAX = 150       # longest question line in the pool
TITLE_MAX = 40            # titles stay clear of the breakdown's counts column
FILE_LINE_MAX = 160       # longest line of a question file
NOTE_LINE_MAX = 80        # note lines are not word-wrapped: one screen row
MAX_SECTIONS = 40         # the run state has room for 40 sections
MAX_SECTION_SIZE = 255    # and counts at most 255 questions in each
BREAKDOWN_PAGE = 20       # sections on the first page of the breakdown
LONG_QUESTION = 70        # longer questions exercise the word wrap

# Openings, counted in every written file: a party drones when every line
# starts alike.
HAVE_YOU_EVER = "have you ever"
HAVE_YOU_EVER_SHARE = 0.5  # of a test's questions, at most
OPENING_WORDS = 4
OPENING_MAX = 15           # times one four-word opening may occur in a file

CORE_FILES = (1, 2, 3, 4, 29)                  # in every test
HUNDRED_FILES = CORE_FILES + (5, 10, 20, 22, 24)

# (file name, size constant, sections, highest tier taken, wording)
TESTS = [
    ("Pur100M.tes", "SizePur100M", 10, 1, "M"),
    ("Pur100F.tes", "SizePur100F", 10, 1, "F"),
    ("Pur200.tes", "SizePur200", 10, 2, None),
    ("Pur400.tes", "SizePur400", 16, 3, None),
    ("Pur500.tes", "SizePur500", 25, 2, None),
    ("Pur1000.tes", "SizePur1000", 25, 4, None),
    ("Pur1500.tes", "SizePur1500", 30, 5, None),
]

# Every note line begins with "* " and ends with " *": the game reads a line
# that begins with "*" as the start of a note block and every following line
# that holds a "*" as more of it, so the closing star changes nothing in how
# the block is read, and the block looks the same on every line.
NOTE_START = "* "
NOTE_END = " *"
OPENING_NOTES = [
    "* Answer each question honestly, one key per player: your YES or your NO key. *",
    "* Every YES costs you purity; every NO keeps it. There is no time limit. *",
]
HIDDEN_NOTE = "* Hidden answers chosen? Then every answer shows as an X. Nobody sees yours. *"
SAVE_NOTE = "* A long one: player 1's save key saves the test, to carry on another day. *"

# Notes inside the long tests, at the start of the section that begins
# nearest to each share of the test. {Where} tells the share truthfully:
# the first wording when the section begins exactly there, the second when
# it begins a little before, the third a little after.
INNER_NOTES = {
    "Pur1000.tes": [
        (1, 2, ("Halfway there", "Nearly halfway", "Just past halfway"), [
            "* {Where}: {done} questions down, {left} to go. *",
            "* Stretch your legs, fill your glass and keep being honest. *",
        ]),
    ],
    "Pur1500.tes": [
        (1, 3, ("A third of the way", "Nearly a third of the way",
                "Just past a third of the way"), [
            "* {Where}: {done} questions down, {left} to go. *",
            "* Still here? Good. Every section starts mild; none of them ends that way. *",
        ]),
        (2, 3, ("Two thirds done", "Nearly two thirds done", "Just past two thirds"), [
            "* {Where}: {done} questions down, only {left} left. *",
            "* Any secrets still kept are running out of places to hide. *",
        ]),
    ],
}
NEAR_SHARE = 0.05          # "nearly": within this share of the test


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


# --- The pool ---------------------------------------------------------------

def normalized(text):
    """The text as compared for duplicates: lower case, words only."""
    return " ".join(re.findall(r"[a-z0-9]+", text.lower()))


def opening(text, words):
    return " ".join(normalized(text).split()[:words])


def check_question_text(where, text):
    if not text:
        fail(f"{where}: empty question")
    if text != text.strip():
        fail(f"{where}: blanks at the start or end")
    if "*" in text:
        fail(f"{where}: a question must not contain '*' (it would be read as a note)")
    if text[0] in ">#":
        fail(f"{where}: a question must not begin with '{text[0]}'")
    # A question may end inside quotes: ... only "are you awake?"
    if not text.endswith(("?", '?"')):
        fail(f"{where}: a question ends with '?'")
    if len(text) > POOL_LINE_MAX:
        fail(f"{where}: {len(text)} characters, at most {POOL_LINE_MAX}")


def read_pool_file(path, number):
    data = path.read_bytes()
    name = path.name
    for pos, byte in enumerate(data):
        if byte != 10 and not 32 <= byte <= 126:
            fail(f"{name}: byte {byte} at offset {pos}; only 32..126 and LF line ends")
    if not data.endswith(b"\n"):
        fail(f"{name}: the last line has no line end")
    lines = data.decode("ascii").split("\n")[:-1]
    if not lines or not lines[0].startswith("# "):
        fail(f"{name}: line 1 must be '# ' and the section title")
    title = lines[0][2:]
    if not title or title != title.strip() or len(title) > TITLE_MAX or "*" in title:
        fail(f"{name}: title {title!r} must be 1..{TITLE_MAX} characters, no '*'")
    if len(lines) < 1 + POOL_QUESTIONS:
        fail(f"{name}: {len(lines) - 1} lines after the title, {POOL_QUESTIONS} questions needed")
    questions = []
    tiers = []
    for n, line in enumerate(lines[1:1 + POOL_QUESTIONS], start=2):
        match = re.fullmatch(r"([1-9]) (.*)", line)
        if not match:
            fail(f"{name} line {n}: a question line is a tier digit, a blank and the question")
        tier = int(match.group(1))
        if tier not in TIER_COUNTS:
            fail(f"{name} line {n}: tier {tier}; tiers are {min(TIER_COUNTS)}..{max(TIER_COUNTS)}")
        check_question_text(f"{name} line {n}", match.group(2))
        tiers.append(tier)
        questions.append(match.group(2))
    counts = collections.Counter(tiers)
    for tier, count in TIER_COUNTS.items():
        if counts[tier] != count:
            fail(f"{name}: {counts[tier]} questions of tier {tier}, exactly {count} needed")
    # Even the 100-question tests climb to a cheeky end.
    wild = sum(t == 1 for t in tiers[POOL_QUESTIONS // 2:])
    if wild < TIER1_WILD_HALF:
        fail(f"{name}: {wild} tier-1 questions in the wilder half, at least {TIER1_WILD_HALF}")
    wordings = {"M": [], "F": []}
    for n, line in enumerate(lines[1 + POOL_QUESTIONS:], start=2 + POOL_QUESTIONS):
        if line[:3] not in ("M: ", "F: "):
            fail(f"{name} line {n}: after the {POOL_QUESTIONS} questions only 'M: ' and 'F: ' lines")
        check_question_text(f"{name} line {n}", line[3:])
        wordings[line[0]].append(line[3:])
    if len(wordings["M"]) != len(wordings["F"]):
        fail(f"{name}: {len(wordings['M'])} 'M: ' lines but {len(wordings['F'])} 'F: ' lines")
    if len(wordings["M"]) > MAX_PAIRS:
        fail(f"{name}: {len(wordings['M'])} gendered pairs, at most {MAX_PAIRS}")
    if wordings["M"] and number not in HUNDRED_FILES:
        fail(f"{name}: gendered wordings, but the file is not one of the 100-question tests'")
    for m, f in zip(wordings["M"], wordings["F"]):
        if normalized(m) == normalized(f):
            fail(f"{name}: male and female wordings are the same: {m!r}")
    return {"file": name, "number": number, "title": title, "questions": questions,
            "tiers": tiers, "M": wordings["M"], "F": wordings["F"]}


def read_pool():
    files = sorted(POOL_DIR.glob("*.txt"))
    by_number = {}
    for path in files:
        match = re.fullmatch(r"(\d\d)-[a-z0-9-]+\.txt", path.name)
        if not match:
            fail(f"{path.name}: pool files are named NN-short-name.txt")
        number = int(match.group(1))
        if not 1 <= number <= POOL_SECTIONS or number in by_number:
            fail(f"{path.name}: number {number} out of 01..{POOL_SECTIONS} or used twice")
        by_number[number] = read_pool_file(path, number)
    missing = [n for n in range(1, POOL_SECTIONS + 1) if n not in by_number]
    if missing:
        fail("pool files missing: " + ", ".join(f"{n:02d}" for n in missing))
    sections = [by_number[n] for n in range(1, POOL_SECTIONS + 1)]

    titles = {}
    for s in sections:
        key = normalized(s["title"])
        if key in titles:
            fail(f"{s['file']}: title {s['title']!r} also used by {titles[key]}")
        titles[key] = s["file"]

    # Male and female wordings are each one more question of their test, so
    # neither may repeat a question of the pool; a male wording may resemble
    # its female twin, never appear in the same file.
    seen = {}
    for s in sections:
        for kind, texts in (("", s["questions"]), ("M: ", s["M"]), ("F: ", s["F"])):
            for text in texts:
                key = normalized(text)
                if key in seen:
                    fail(f"duplicate question: {kind}{text!r} in {s['file']}, "
                         f"also in {seen[key]}")
                seen[key] = s["file"]
    return sections


STOP_WORDS = set("""
a about after all an and any are as at be been before but by could did do
does ever for from get got had has have how i if in into is it its just me
more my never no not of off on once one or our out over so some someone
something than that the their them then there they this to too up very was
were what when which while who whom why with without would you your yours
""".split())


def content_words(text):
    return {w for w in normalized(text).split() if w not in STOP_WORDS}


def near_duplicates(sections, threshold):
    """Pairs of pool questions that share most of their content words."""
    entries = []
    for s in sections:
        for n, text in enumerate(s["questions"] + s["M"] + s["F"], start=2):
            entries.append((f"{s['file']}:{n}", text, content_words(text)))
    pairs = []
    for i in range(len(entries)):
        for j in range(i + 1, len(entries)):
            a, b = entries[i][2], entries[j][2]
            if not a or not b:
                continue
            score = len(a & b) / len(a | b)
            if score >= threshold:
                pairs.append((score, entries[i], entries[j]))
    pairs.sort(key=lambda p: -p[0])
    return pairs


# --- Choosing the sections and questions ------------------------------------

def index_of(sections, number):
    return next(i for i, s in enumerate(sections) if s["number"] == number)


def choose_sections(test, sections):
    """The pool indices of a test's sections, in the test's order."""
    name, _, section_count, _, wording = test
    core = [index_of(sections, n) for n in CORE_FILES]
    if wording:
        # Both 100-question tests share one plan, so that they differ only in
        # the gendered wordings.
        rng = random.Random(f"{SEED}:Pur100")
        chosen = [index_of(sections, n) for n in HUNDRED_FILES]
    else:
        rng = random.Random(f"{SEED}:{name}")
        others = [i for i in range(len(sections)) if i not in core]
        chosen = core + rng.sample(others, section_count - len(core))
    if len(chosen) != section_count:
        fail(f"{name}: {len(chosen)} sections chosen, {section_count} needed")
    rng.shuffle(chosen)
    return chosen


def section_questions(test, s):
    """A section's questions in a test: its tiers up to the test's, in file
    order; in a 100-question test the gendered pairs take the places of the
    last tier-1 questions."""
    _, _, _, top_tier, wording = test
    questions = [q for q, t in zip(s["questions"], s["tiers"]) if t <= top_tier]
    if wording and s[wording]:
        pairs = s[wording]
        questions[len(questions) - len(pairs):] = pairs
    return questions


def build_entries(test, sections):
    """The test as a list of sections: (title, [questions])."""
    return [(sections[i]["title"], section_questions(test, sections[i]))
            for i in choose_sections(test, sections)]


def share_wording(where, start, target, total):
    """Which of a note's three wordings tells truthfully where the note
    stands, or a failure when it stands too far from its share."""
    if abs(start - target) > total * NEAR_SHARE:
        fail(f"no section begins near question {target} of {total}")
    exact, before, after = where
    return exact if start == target else before if start < target else after


def file_lines(test, entries):
    """The lines of a question file: section lines, note blocks, questions."""
    name = test[0]
    total = sum(len(q) for _, q in entries)
    opening_notes = list(OPENING_NOTES)
    opening_notes.append(SAVE_NOTE if total > 100 else HIDDEN_NOTE)

    # The section whose first question lies nearest to each share of the test.
    inner = {}
    starts = []
    done = 0
    for _, questions in entries:
        starts.append(done)
        done += len(questions)
    for numerator, denominator, where, lines in INNER_NOTES.get(name, []):
        target = total * numerator // denominator
        k = min(range(1, len(entries)), key=lambda j: abs(starts[j] - target))
        if k in inner:
            fail(f"{name}: two inner note blocks at section {k + 1}")
        said = share_wording(where, starts[k], target, total)
        inner[k] = [line.format(Where=said, done=starts[k], left=total - starts[k])
                    for line in lines]

    lines = []
    for k, (title, questions) in enumerate(entries):
        lines.append("> " + title)
        if k == 0:
            lines.extend(opening_notes)
        elif k in inner:
            lines.extend(inner[k])
        lines.extend(questions)
    return lines


# --- Reading a question file back, as the game reads it ----------------------

def read_back(name, data):
    """Reads data as the game does (lines end at CR, an LF after the CR
    belongs to the line end, the file ends at its end or a Ctrl-Z; section
    lines, note blocks and questions told apart as the game tells them) and
    returns the sections as (title, [questions]) and the note blocks as
    (section number, [lines])."""
    end = data.find(b"\x1a")
    if end < 0:
        end = len(data)
    pos = 0

    def at_end():
        return pos >= end

    def read_line():
        nonlocal pos
        start = pos
        while pos < end and data[pos] != 13:
            pos += 1
        line = data[start:pos][:255].decode("ascii")
        if pos < end:
            pos += 1
            if pos < end and data[pos] == 10:
                pos += 1
        return line

    sections = []
    notes = []
    while True:
        line = read_line()
        if line.startswith(">"):
            sections.append((line[2:], []))
            line = read_line()
        if line.startswith("*"):
            block = []
            while "*" in line:
                block.append(line)
                line = read_line()
            notes.append((len(sections), block))
        if not sections:
            fail(f"{name}: a question before the first section line")
        sections[-1][1].append(line)
        if at_end():
            return sections, notes


def opening_counts(questions):
    return collections.Counter(opening(q, OPENING_WORDS) for q in questions)


def check_openings(name, questions):
    ever = sum(opening(q, 3) == HAVE_YOU_EVER for q in questions)
    if ever > len(questions) * HAVE_YOU_EVER_SHARE:
        fail(f"{name}: {ever} of {len(questions)} questions open with "
             f"'{HAVE_YOU_EVER}', at most {HAVE_YOU_EVER_SHARE:.0%}")
    words, count = opening_counts(questions).most_common(1)[0]
    if count > OPENING_MAX:
        fail(f"{name}: {count} questions open with '{words}', at most {OPENING_MAX}")


def check_written(test, data, expected_entries, core_titles):
    name, _, section_count, top_tier, _ = test
    nominal = section_count * sum(c for t, c in TIER_COUNTS.items() if t <= top_tier)
    if b"\x1a" in data:
        fail(f"{name}: holds a Ctrl-Z")
    if not data.endswith(b"\r\n"):
        fail(f"{name}: the last line must end with CR LF, with nothing after it")
    for n, line in enumerate(data[:-2].split(b"\r\n"), start=1):
        for byte in line:
            if not 32 <= byte <= 126:
                fail(f"{name} line {n}: byte {byte}; only 32..126 inside a line")
        if len(line) > FILE_LINE_MAX:
            fail(f"{name} line {n}: {len(line)} characters, at most {FILE_LINE_MAX}")
    if not data.startswith(b"> "):
        fail(f"{name}: must begin with a section line")

    sections, notes = read_back(name, data)
    questions = [q for _, qs in sections for q in qs]
    if len(questions) != nominal:
        fail(f"{name}: reads as {len(questions)} questions, {nominal} expected")
    if not 1 <= len(sections) <= MAX_SECTIONS or len(sections) == BREAKDOWN_PAGE:
        fail(f"{name}: {len(sections)} sections; 1..{MAX_SECTIONS}, never {BREAKDOWN_PAGE}")
    if nominal == 1500 and len(sections) <= BREAKDOWN_PAGE:
        fail(f"{name}: {len(sections)} sections; more than {BREAKDOWN_PAGE} needed")
    for title, qs in sections:
        if not 1 <= len(qs) <= MAX_SECTION_SIZE:
            fail(f"{name}: section {title!r} has {len(qs)} questions")
        if not title or len(title) > TITLE_MAX:
            fail(f"{name}: section title {title!r}")
    missing = [t for t in core_titles if t not in [title for title, _ in sections]]
    if missing:
        fail(f"{name}: lacks the core sections {missing}")
    if len({normalized(q) for q in questions}) != len(questions):
        fail(f"{name}: a question appears twice")
    check_openings(name, questions)
    if not notes or notes[0][0] != 1 or not 2 <= len(notes[0][1]) <= 3:
        fail(f"{name}: must open with a note block of two or three lines")
    for _, block in notes:
        for line in block:
            if len(line) > NOTE_LINE_MAX:
                fail(f"{name}: note line longer than {NOTE_LINE_MAX}: {line!r}")
            if not (line.startswith(NOTE_START) and line.endswith(NOTE_END)):
                fail(f"{name}: note line {line!r} must begin with {NOTE_START!r} "
                     f"and end with {NOTE_END!r}")
    if sections != [(t, list(q)) for t, q in expected_entries]:
        fail(f"{name}: does not read back as it was written")
    return len(sections), len(notes)


# --- Sizes ------------------------------------------------------------------

SIZE_LINE = re.compile(r"^(constexpr uint32_t (SizePur\w+) = )(\d+)(;)$", re.M)


def sized_header(text, sizes):
    found = {m.group(2) for m in SIZE_LINE.finditer(text)}
    if found != set(sizes):
        fail(f"{SIZE_HEADER.name}: holds {sorted(found)}, expected {sorted(sizes)}")
    return SIZE_LINE.sub(lambda m: f"{m.group(1)}{sizes[m.group(2)]}{m.group(4)}", text)


# --- Main -------------------------------------------------------------------

def build():
    sections = read_pool()
    files = {}
    for test in TESTS:
        entries = build_entries(test, sections)
        data = "".join(line + "\r\n" for line in file_lines(test, entries)).encode("ascii")
        files[test[0]] = (test, entries, data)
    male = files["Pur100M.tes"][1]
    female = files["Pur100F.tes"][1]
    if [t for t, _ in male] != [t for t, _ in female]:
        fail("the two 100-question tests must have the same sections")
    # The shuffle treats core and other sections alike; make sure the tests
    # do not all happen to open with a core section.
    core_titles = [sections[index_of(sections, n)]["title"] for n in CORE_FILES]
    if all(entries[0][0] in core_titles for _, entries, _ in files.values()):
        fail("every test opens with a core section; change a seed")
    return sections, files, core_titles


def print_stats(sections, files):
    def line(label, questions):
        ever = sum(opening(q, 3) == HAVE_YOU_EVER for q in questions)
        words, count = opening_counts(questions).most_common(1)[0]
        print(f"  {label:34} {ever:4}/{len(questions):<5} {ever / len(questions):4.0%}"
              f"  {count:3}  {words}")
    print("openings: 'have you ever' share; the most frequent four-word opening")
    for s in sections:
        line(s["file"], s["questions"] + s["M"] + s["F"])
    for name, (_, entries, _) in files.items():
        line(name, [q for _, qs in entries for q in qs])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="verify the shipped files instead of writing them")
    parser.add_argument("--stats", action="store_true",
                        help="also print the openings of every pool file and test")
    parser.add_argument("--similar", type=float, metavar="SCORE",
                        help="also list pool questions whose content words overlap "
                             "by at least SCORE (0..1), for a human to judge")
    args = parser.parse_args()
    try:
        sections, files, core_titles = build()
        sizes = {}
        for name, (test, entries, data) in files.items():
            count, blocks = check_written(test, data, entries, core_titles)
            sizes[test[1]] = len(data)
            questions = [q for _, qs in entries for q in qs]
            long = sum(len(q) > LONG_QUESTION for q in questions)
            print(f"{name:12} {len(data):7} bytes  {len(questions):5} questions  "
                  f"{count:2} sections  {blocks} note blocks  {long} over {LONG_QUESTION}  "
                  f"opens with {entries[0][0]}")
        header = sized_header(SIZE_HEADER.read_text(), sizes)
        if args.check:
            for name, (_, _, data) in files.items():
                path = OUT_DIR / name
                if not path.is_file() or path.read_bytes() != data:
                    fail(f"{name}: the shipped file differs from the pool's; run the tool")
            if SIZE_HEADER.read_text() != header:
                fail(f"{SIZE_HEADER.name}: sizes differ from the files; run the tool")
            print("shipped files and sizes are up to date")
        else:
            for name, (test, entries, data) in files.items():
                (OUT_DIR / name).write_bytes(data)
                check_written(test, (OUT_DIR / name).read_bytes(), entries, core_titles)
            SIZE_HEADER.write_text(header)
            print(f"wrote {len(files)} question files and {SIZE_HEADER.relative_to(ROOT)}")
        if args.stats:
            print_stats(sections, files)
        if args.similar is not None:
            for score, a, b in near_duplicates(sections, args.similar):
                print(f"{score:.2f}  {a[0]}: {a[1]}\n      {b[0]}: {b[1]}")
    except Failure as error:
        print(f"make_questions: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
