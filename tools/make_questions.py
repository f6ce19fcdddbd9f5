#!/usr/bin/env python3
"""Builds the seven shipped question files from the question pool.

    tools/make_questions.py          check the pool, write questions/*.tes and
                                     src/base/question_file_sizes.h
    tools/make_questions.py --check  check the pool and that the shipped files
                                     and the size header are what this tool
                                     would write; writes nothing
    tools/make_questions.py --stats  also print each file's openings
    tools/make_questions.py --shared-words 4
                                     also list the pairs of questions that
                                     share a word at most 4 questions of the
                                     pool use: a joke told twice, for a human
                                     to judge

The pool is questions/pool/NN-short-name.txt, NN = 01..30, plain ASCII text
with LF line ends: line 1 is "# " and the section title, then the questions,
one a line, ordered from mild to wild. Then, optionally, lines "M: " and
"F: " with male and female wordings for the two 100-question tests (the
k-th "M: " line pairs with the k-th "F: " line of the same file, and the two
are written equally cheeky and equally harmless).

Milestones: questions/pool/milestones.txt lists, as "NN: " and the question,
the plain firsts every test asks (been on a date, been kissed, been drunk):
each belongs to a core file, NN, and opens that file's section in every
test, in the list's order. A milestone that a section should climb to
rather than open with is tagged "[late]": it stands, in every test, just
before the first of its section's questions of the wildest tier, so that the
section climbs to it and on from it. They are the one exception to the tests
sharing nothing. A core file and its milestones hold 75 questions together; every
other file holds 45.

Tags: a question may end with tags in square brackets, which are not part
of its text. "[family]" names the joke it belongs to (underwear, hidden
lover, ...): a test holds at most one question of a family in each section
and at most FAMILY_MOST in all. "[closes Pur200]" marks the question a test
ends on ("Pur100" for both 100-question tests); closers stand at the end of
their core file, and the one of Pur1500, which takes the file whole, last;
a question closes one test at most, so that every test ends on its own line.

Tiers: a file's questions fall in five tiers by their place in the file, a
fifth each, tier 5 the wildest. A test takes a section's questions in the
file's order, so each of its sections climbs, and ends on a question of
tier 5.

Who takes what: the two 100-question tests, Pur200, Pur400 and Pur500 share
no question but the milestones; Pur1000 and Pur1500 draw on everything, and
Pur1500 holds every question of the pool.

    Pur100M, Pur100F   10 sections of 10   Pur1000  25 sections of 40
    Pur200             10 sections of 20   Pur1500  all 30 files whole
    Pur400             16 sections of 25            (75 and 45 questions)
    Pur500             25 sections of 20

Every test holds the core sections (pool files 01, 02, 03, 04 and 29). The
two 100-question tests hold the core and five more fixed sections, among
them every file with gendered wordings; Pur500, Pur400 and Pur200, in that
order, draw their other sections at random from the files outside the core
that still have room for them: a file of 45 questions has room for the 100
questions' 10 and 20 more, or for 25 and 20, never for three of those tests.
A file's questions are then dealt out, in the file's order, to the tests
that hold it (and to none, for what they leave), each in turn as its share
falls due, so that every test gets its fair share of every tier, the
wildest included, instead of the smaller tests taking the best; the
wildest tier is dealt apart from the others, at least one of it to every
test, so that every test's section ends on one. Pur1000 takes 40 of each of
its sections' questions the same way.

Gendered wordings: in the two 100-question tests a file's k pairs take k of
its 10 places and stand in the middle of the section, the male wording in
Pur100M and the female one in Pur100F; each of those tests holds at least
MIN_PAIRS of them, and MIN_SECTION_PAIRS in every section.

A test's sections are shuffled, core and others alike; then the section of
the list's first milestones (or of the next, where that file holds the
test's closer) is moved to the front, so that every test opens on them, and
the core section that holds the test's closer to the end, so that every
test ends on its own closer.

Words: the spelling is British (AMERICAN_SPELLINGS lists the forms it
replaces), and a word that only one side of the Atlantic knows is worded
around (ONE_SIDED_WORDS): the two lists are kept apart, one a matter of
spelling, the other of being understood.

The output is the same on every run: all choices come from random.Random
with fixed seeds. Any rule broken, in the pool or in what was written, stops
the tool with a message and exit code 1. The size header also lists the
size and digest of every earlier version of each file, read from the
repository's history (git), so that the game can tell a player's unchanged
copy of an old file from one the player changed. Python 3 standard library
and git only; the build never runs this tool.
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
CORE_FILES = (1, 2, 3, 4, 29)                  # in every test
HUNDRED_FILES = CORE_FILES + (5, 10, 20, 22, 24)
CORE_QUESTIONS = 75       # in each core file: 10 + 20 + 25 + 20 for the
                          # 100s, Pur200, Pur400 and Pur500 together
OTHER_QUESTIONS = 45      # in every other file
TIERS = 5                 # fifths of a file, mild to wild
WILDEST = TIERS
MAX_PAIRS = 5             # gendered pairs in a file: at most half the 100s' 10
MIN_PAIRS = 34            # gendered pairs in each 100-question test, at least
MIN_SECTION_PAIRS = 3     # and in each of its sections
FAMILY_MOST = 3           # questions of one joke family in a test, at most
MILESTONES = "milestones.txt"
MILESTONE_ORDER = []      # the core files in the order the list names them
LATE = "late"             # the tag of a milestone that stands before its section's wildest questions
PAIRS_KEEP_OUT = 2        # common questions before and after the pairs, at least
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
# Every question asks what the player did, not what they might do.
HYPOTHETICAL_OPENINGS = ("would you", "could you", "will you", "if you")
# Turns of phrase that wore thin when they came back again and again: the
# most questions of the pool that may hold each.
WORN_PHRASES = {
    "nothing to do with": 1,
    "explain": 2,
}
# One spelling throughout, the British: the American forms met so far.
AMERICAN_SPELLINGS = {
    "pajamas": "pyjamas", "donut": "doughnut", "color": "colour",
    "favorite": "favourite", "neighbor": "neighbour", "mom": "mum",
    "jewelry": "jewellery", "theater": "theatre",
    "center": "centre", "gray": "grey", "traveled": "travelled",
}
SPELLING_ENDINGS = (("ize", "ise"), ("izing", "ising"), ("ized", "ised"))
IZE_KEPT = ("size", "prize", "seize")   # not verbs in -ise
# Words that only one side of the Atlantic reads without stopping: the
# questions are read aloud to both, so each is worded around.
ONE_SIDED_WORDS = {
    "the lift": "the doors, the floors", "a lift": "the doors, the floors",
    "lift doors": "the doors", "lift mirror": "a mirror",
    "elevator": "the doors, the floors", "the flat": "place or home",
    "a flat": "place or home", "your flat": "place or home", "their flat": "place or home",
    "apartment": "place or home", "flatmate": "housemate",
    "flatmates": "housemates", "roommate": "housemate", "roommates": "housemates",
    "queue": "wait or crowd", "queues": "wait or crowd", "queued": "waited",
    "line for": "wait for", "long line": "long wait", "trolley": "basket",
    "trolleys": "baskets", "till": "checkout",
    "love bite": "a mark on the neck", "love bites": "marks on the neck",
    "hickey": "a mark on the neck", "chat-up": "pick-up or opening line",
    "stag": "a friend's last night before the wedding", "hen": "the same",
    "bachelorette": "the same", "bachelor party": "the same",
    "head teacher": "the head of the school", "principal": "the head of the school",
    "register": "roll call", "glazier": "a new window", "night bus": "the last bus",
    "vest": "top", "tank top": "top", "car park": "parking", "parking lot": "parking",
    "pavement": "street", "sidewalk": "street", "restroom": "toilet", "trash": "bin",
    "rubbish": "say what it is", "fries": "say what they are", "chips": "say what they are",
    "crisps": "say what they are", "pants": "underwear or trousers", "jumper": "sweater",
    "biscuit": "say what it is", "cookie": "say what it is", "candy": "sweets",
    "snog": "kiss", "loo": "toilet", "fancied": "liked",
    "mobile": "phone", "cell phone": "phone", "petrol": "fuel", "gas station": "fuel",
    "motorway": "road", "freeway": "road", "lorry": "truck", "quid": "say the sum",
    "uni": "college", "fortnight": "two weeks", "vacation": "holiday or trip",
    "gotten": "got or another verb", "have you got": "do you have or did you get",
}

# (file name, size constant, sections, questions per section or None for
# whole files, wording, shares no question with the others of its group)
TESTS = [
    ("Pur100M.tes", "SizePur100M", 10, 10, "M", True),
    ("Pur100F.tes", "SizePur100F", 10, 10, "F", True),
    ("Pur200.tes", "SizePur200", 10, 20, None, True),
    ("Pur400.tes", "SizePur400", 16, 25, None, True),
    ("Pur500.tes", "SizePur500", 25, 20, None, True),
    ("Pur1000.tes", "SizePur1000", 25, 40, None, False),
    ("Pur1500.tes", "SizePur1500", 30, None, None, False),
]
TEST_SIZES = {"Pur100M.tes": 100, "Pur100F.tes": 100, "Pur200.tes": 200, "Pur400.tes": 400,
              "Pur500.tes": 500, "Pur1000.tes": 1000, "Pur1500.tes": 1500}
# The tests that draw their other sections, in the order they draw: the one
# that needs most sections first, while every file still has room.
DRAW_ORDER = ("Pur500.tes", "Pur400.tes", "Pur200.tes")
HUNDREDS = ("Pur100M.tes", "Pur100F.tes")
HUNDRED_PLAN = "Pur100"   # the one plan both 100-question tests share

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
            "* Still here? Good. Every section starts gently. Don't get used to it. *",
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


def spaced_words(text):
    return " " + " ".join(re.findall(r"[a-z'-]+", text.lower())) + " "


def one_sided_words(text):
    """The words of a text that only one side of the Atlantic knows, each
    with a way around it; a plural in -s counts as the word."""
    words = spaced_words(text)
    return [(word, hint) for word, hint in ONE_SIDED_WORDS.items()
            if f" {word} " in words or f" {word}s " in words]


def american_spellings(text):
    """The American forms in a text, each with the British one wanted."""
    words = spaced_words(text)
    found = [(us, gb) for us, gb in AMERICAN_SPELLINGS.items() if f" {us} " in words]
    for word in words.split():
        for us, gb in SPELLING_ENDINGS:
            if word.endswith(us) and not any(kept in word for kept in IZE_KEPT):
                found.append((word, word[:-len(us)] + gb))
    return found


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
    for words in HYPOTHETICAL_OPENINGS:
        if opening(text, len(words.split())) == words:
            fail(f"{where}: opens with '{words}'; ask what the player did, not what they would do")
    for us, gb in american_spellings(text):
        fail(f"{where}: '{us}' is the American spelling; this pool writes '{gb}'")
    for word, hint in one_sided_words(text):
        fail(f"{where}: '{word}' stops half the players; word it around ({hint})")


PLANS = ("Pur100", "Pur200", "Pur400", "Pur500", "Pur1000", "Pur1500")
TAGS = re.compile(r"((?: \[[A-Za-z0-9 -]+\])+)$")


def plan_of(name):
    """The plan a test is built from: both 100-question tests share one."""
    return HUNDRED_PLAN if name in HUNDREDS else name[:-len(".tes")]


def untagged(where, line):
    """A pool line's question and its tags: families, and the plans it closes."""
    match = TAGS.search(line)
    if not match:
        return line, [], []
    families, closes = [], []
    for tag in re.findall(r"\[([^]]+)\]", match.group(1)):
        words = tag.split()
        if words[0] == "closes":
            if len(words) != 2 or words[1] not in PLANS:
                fail(f"{where}: [{tag}]: a closer names one of {', '.join(PLANS)}")
            closes.append(words[1])
        elif len(words) == 1:
            families.append(words[0])
        else:
            fail(f"{where}: [{tag}] is neither a family nor a closer")
    return line[:match.start()], families, closes


def pool_lines(path):
    data = path.read_bytes()
    name = path.name
    for pos, byte in enumerate(data):
        if byte != 10 and not 32 <= byte <= 126:
            fail(f"{name}: byte {byte} at offset {pos}; only 32..126 and LF line ends")
    if not data.endswith(b"\n"):
        fail(f"{name}: the last line has no line end")
    return data.decode("ascii").split("\n")[:-1]


def read_milestones(path):
    """The milestones by pool file number, in the list's order."""
    lines = pool_lines(path)
    if not lines or not lines[0].startswith("# "):
        fail(f"{path.name}: line 1 must be '# ' and the list's name")
    by_file = collections.defaultdict(list)
    families = {}
    late = set()
    MILESTONE_ORDER.clear()
    for n, line in enumerate(lines[1:], start=2):
        match = re.fullmatch(r"(\d\d): (.*)", line)
        if not match or int(match.group(1)) not in CORE_FILES:
            fail(f"{path.name} line {n}: 'NN: ' and the question, NN a core file "
                 f"({', '.join(f'{c:02d}' for c in CORE_FILES)})")
        text, family, closes = untagged(f"{path.name} line {n}", match.group(2))
        if closes:
            fail(f"{path.name} line {n}: a milestone closes no test")
        check_question_text(f"{path.name} line {n}", text)
        if LATE in family:
            family.remove(LATE)
            late.add(text)
        number = int(match.group(1))
        if number in MILESTONE_ORDER and MILESTONE_ORDER[-1] != number:
            fail(f"{path.name} line {n}: a file's milestones stand together in the list")
        if number not in MILESTONE_ORDER:
            MILESTONE_ORDER.append(number)
        by_file[number].append(text)
        families[text] = family
    for number, texts in by_file.items():
        if all(text in late for text in texts):
            fail(f"{path.name}: file {number:02d} needs a milestone that is not late to open with")
        if sum(text in late for text in texts) > 1:
            fail(f"{path.name}: file {number:02d} has more than one late milestone")
    return by_file, families, late


def read_pool_file(path, number, milestones):
    name = path.name
    lines = pool_lines(path)
    if not lines or not lines[0].startswith("# "):
        fail(f"{name}: line 1 must be '# ' and the section title")
    title = lines[0][2:]
    if not title or title != title.strip() or len(title) > TITLE_MAX or "*" in title:
        fail(f"{name}: title {title!r} must be 1..{TITLE_MAX} characters, no '*'")
    count = CORE_QUESTIONS if number in CORE_FILES else OTHER_QUESTIONS
    count -= len(milestones)
    questions = []
    wordings = {"M": [], "F": []}
    families = {}
    closers = {}   # plan: place in the file
    for n, line in enumerate(lines[1:], start=2):
        where = f"{name} line {n}"
        text, family, closes = untagged(where, line)
        if text[:3] in ("M: ", "F: "):
            if closes:
                fail(f"{where}: a gendered wording closes no test")
            check_question_text(where, text[3:])
            wordings[text[0]].append(text[3:])
            families[text[3:]] = family
            continue
        if wordings["M"] or wordings["F"]:
            fail(f"{where}: after the first 'M: ' or 'F: ' line only more of them")
        check_question_text(where, text)
        if closers and not closes:
            fail(f"{where}: closers stand at the end of their file")
        if len(closes) > 1:
            fail(f"{where}: a question closes one test at most: every test ends on its own line")
        for plan in closes:
            if number not in CORE_FILES:
                fail(f"{where}: a test ends on a core section; this file is not one")
            closers[plan] = len(questions)
        questions.append(text)
        families[text] = family
    if len(questions) != count:
        fail(f"{name}: {len(questions)} questions and {len(milestones)} milestones, "
             f"exactly {count + len(milestones)} needed")
    if closers.get("Pur1500", count - 1) != count - 1:
        fail(f"{name}: Pur1500 takes the file whole, so its closer must be the last question")
    if len(wordings["M"]) != len(wordings["F"]):
        fail(f"{name}: {len(wordings['M'])} 'M: ' lines but {len(wordings['F'])} 'F: ' lines")
    if len(wordings["M"]) > MAX_PAIRS:
        fail(f"{name}: {len(wordings['M'])} gendered pairs, at most {MAX_PAIRS}")
    if wordings["M"] and number not in HUNDRED_FILES:
        fail(f"{name}: gendered wordings, but the file is not one of the 100-question tests'")
    for m, f in zip(wordings["M"], wordings["F"]):
        if normalized(m) == normalized(f):
            fail(f"{name}: male and female wordings are the same: {m!r}")
    tiers = [1 + k * TIERS // count for k in range(count)]
    return {"file": name, "number": number, "title": title, "questions": questions,
            "tiers": tiers, "M": wordings["M"], "F": wordings["F"],
            "milestones": list(milestones), "families": families, "closers": closers}


def read_pool():
    files = sorted(p for p in POOL_DIR.glob("*.txt") if p.name != MILESTONES)
    milestones, milestone_families, late = read_milestones(POOL_DIR / MILESTONES)
    by_number = {}
    for path in files:
        match = re.fullmatch(r"(\d\d)-[a-z0-9-]+\.txt", path.name)
        if not match:
            fail(f"{path.name}: pool files are named NN-short-name.txt")
        number = int(match.group(1))
        if not 1 <= number <= POOL_SECTIONS or number in by_number:
            fail(f"{path.name}: number {number} out of 01..{POOL_SECTIONS} or used twice")
        by_number[number] = read_pool_file(path, number, milestones.get(number, []))
        by_number[number]["families"].update(
            (m, milestone_families[m]) for m in milestones.get(number, []))
        by_number[number]["late"] = [m for m in milestones.get(number, []) if m in late]
        by_number[number]["opening"] = [m for m in milestones.get(number, []) if m not in late]
    missing = [n for n in range(1, POOL_SECTIONS + 1) if n not in by_number]
    if missing:
        fail("pool files missing: " + ", ".join(f"{n:02d}" for n in missing))
    sections = [by_number[n] for n in range(1, POOL_SECTIONS + 1)]

    closer_of = {}
    for s in sections:
        for plan in s["closers"]:
            if plan in closer_of:
                fail(f"{s['file']}: a second closer for {plan}, also in {closer_of[plan]}")
            closer_of[plan] = s["file"]
    lacking = [plan for plan in PLANS if plan not in closer_of]
    if lacking:
        fail(f"no closer marked for {', '.join(lacking)}")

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
        for kind, texts in (("", s["questions"]), ("M: ", s["M"]), ("F: ", s["F"]),
                            ("milestone ", s["milestones"])):
            for text in texts:
                key = normalized(text)
                if key in seen:
                    fail(f"duplicate question: {kind}{text!r} in {s['file']}, "
                         f"also in {seen[key]}")
                seen[key] = s["file"]

    for phrase, most in WORN_PHRASES.items():
        holders = [t for t in seen if f" {phrase} " in f" {t} "]
        if len(holders) > most:
            fail(f"{len(holders)} questions say '{phrase}', at most {most}: vary them")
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


def pool_questions(sections):
    """Every question of the pool as (where, text, pair): where names its
    line (NN:line, or the milestones' file), pair is (file, k) for the k-th
    gendered wording of a file, whose two wordings are one question."""
    rows = []
    for s in sections:
        file = s["file"][:2]
        rows += [(f"{MILESTONES} ({file})", t, None) for t in s["milestones"]]
        rows += [(f"{file}:{n}", t, None) for n, t in enumerate(s["questions"], start=2)]
        first = len(s["questions"]) + 2
        rows += [(f"{file}:{first + k}", t, (file, k)) for k, t in enumerate(s["M"])]
        first += len(s["M"])
        rows += [(f"{file}:{first + k}", t, (file, k)) for k, t in enumerate(s["F"])]
    return rows


def near_duplicates(sections, threshold):
    """Pairs of pool questions that share most of their content words."""
    entries = [(where, text, content_words(text)) for where, text, _ in pool_questions(sections)]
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


def word_stem(word):
    for ending in ("ing", "ed", "es", "s"):
        if len(word) > len(ending) + 3 and word.endswith(ending):
            return word[:-len(ending)]
    return word


def shared_rare_words(sections, most):
    """Pairs of pool questions that share a word (give or take an ending)
    that at most `most` questions of the pool use: the same joke told twice
    is most often two lines about one rare thing (a conga line, a bus stop).
    A gendered pair's two wordings are one question and are not listed."""
    entries = [(where, text, {word_stem(w) for w in content_words(text) if len(w) > 2}, pair)
               for where, text, pair in pool_questions(sections)]
    uses = collections.Counter(w for e in entries for w in e[2])
    pairs = []
    for i, a in enumerate(entries):
        for b in entries[i + 1:]:
            if a[3] is not None and a[3] == b[3]:
                continue
            shared = sorted(w for w in a[2] & b[2] if uses[w] <= most)
            if shared:
                pairs.append((sum(1 / uses[w] for w in shared), shared, a, b))
    pairs.sort(key=lambda p: -p[0])
    return pairs


# --- Choosing the sections and questions ------------------------------------

def index_of(sections, number):
    return next(i for i, s in enumerate(sections) if s["number"] == number)


def test_named(name):
    return next(t for t in TESTS if t[0] == name)


def share_in(test, s):
    """How many of a pool file's own questions a test takes from it, its
    closer included; the milestones come on top."""
    _, _, _, per_section, wording, _ = test
    if per_section is None:
        return len(s["questions"])
    return per_section - len(s["milestones"]) - (len(s[wording]) if wording else 0)


def draw_sections(sections):
    """Every test's sections (pool indices), not yet in the test's order.
    The tests that share nothing draw only files that still have room for
    their share; Pur1000 draws from all."""
    core = [index_of(sections, n) for n in CORE_FILES]
    others = [i for i in range(len(sections)) if i not in core]
    used = [0] * len(sections)
    drawn = {}
    hundred = [index_of(sections, n) for n in HUNDRED_FILES]
    for i in hundred:
        used[i] += share_in(test_named(HUNDREDS[0]), sections[i])
    for name in HUNDREDS:
        drawn[name] = list(hundred)
    for name in DRAW_ORDER:
        test = test_named(name)
        for i in core:
            used[i] += share_in(test, sections[i])
        rng = random.Random(f"{SEED}:{name}")
        room = [i for i in others if used[i] + share_in(test, sections[i]) <= len(sections[i]["questions"])]
        wanted = test[2] - len(core)
        if len(room) < wanted:
            fail(f"{name}: only {len(room)} files have room for {wanted} more sections; change a seed")
        chosen = rng.sample(room, wanted)
        for i in chosen:
            used[i] += share_in(test, sections[i])
        drawn[name] = core + chosen
    for i in core:
        # The closers of the tests that draw on everything are theirs alone.
        theirs = sum(plan in ("Pur1000", "Pur1500") for plan in sections[i]["closers"])
        if used[i] > len(sections[i]["questions"]) - theirs:
            fail(f"{sections[i]['file']}: the tests that share nothing take {used[i]} of its "
                 f"{len(sections[i]['questions'])} questions")
    rng = random.Random(f"{SEED}:Pur1000.tes")
    drawn["Pur1000.tes"] = core + rng.sample(others, test_named("Pur1000.tes")[2] - len(core))
    drawn["Pur1500.tes"] = list(range(len(sections)))
    return drawn


def opening_section(name, sections):
    """The pool index of the section a test opens with: the one of the first
    milestones in the list, or of the next ones where that file holds the
    test's closer, so that every test opens on its mildest milestones."""
    for number in MILESTONE_ORDER:
        i = index_of(sections, number)
        if plan_of(name) not in sections[i]["closers"]:
            return i
    fail(f"{name}: no core section with milestones to open with")


def section_order(name, chosen, sections):
    """A test's sections shuffled, then the section of its first milestones
    moved to the front and the core section that holds its closer to the
    end."""
    rng = random.Random(f"{SEED}:{HUNDRED_PLAN if name in HUNDREDS else name}:order")
    order = list(chosen)
    rng.shuffle(order)
    first = opening_section(name, sections)
    order.insert(0, order.pop(order.index(first)))
    last = next(k for k, i in enumerate(order) if plan_of(name) in sections[i]["closers"])
    order.append(order.pop(last))
    return order


def deal(count, shares):
    """Deals the places 0..count-1, in order, to the holders of shares (a
    dict, in the order given), each place to the holder whose share falls
    due most: after place p a holder of share s should have had about
    s * (p + 1) / count of them. Every holder gets exactly its share, spread
    evenly over the file. Returns the places of each holder."""
    if sum(shares.values()) != count:
        fail(f"shares {shares} do not add up to {count}")
    credit = {holder: 0 for holder in shares}
    places = {holder: [] for holder in shares}
    for place in range(count):
        for holder, share in shares.items():
            credit[holder] += share
        holder = max(shares, key=lambda h: credit[h])
        credit[holder] -= count
        places[holder].append(place)
    return places


def deal_closed(s, shares):
    """deal() over a file's questions other than its closers, the wildest
    tier apart from the rest, so that every holder's last question is of
    that tier: each holder gets its share of the wildest tier, at least one;
    a holder with its closer in the file gets it on top, as its last
    question."""
    free = [p for p in range(len(s["questions"])) if p not in s["closers"].values()]
    shares = dict(shares)
    for name in shares:
        if name and plan_of(name) in s["closers"]:
            shares[name] -= 1
    shares[None] = len(free) - sum(v for k, v in shares.items() if k)
    wild = [p for p in free if s["tiers"][p] == WILDEST]
    mild = [p for p in free if s["tiers"][p] != WILDEST]
    named = [h for h in shares if h and shares[h] > 0]
    # Each holder's share of the wildest tier, rounded down but at least
    # one; what is left goes to the holders (no one among them) whose share
    # was rounded down the most.
    holders = named + [None]
    wild_shares = {h: shares[h] * len(wild) // len(free) for h in holders}
    for h in named:
        wild_shares[h] = max(1, wild_shares[h])
    spare = len(wild) - sum(wild_shares.values())
    if spare < 0:
        fail(f"{s['file']}: {len(wild)} questions of tier {WILDEST}, too few for {len(named)} tests")
    for h in sorted(holders, key=lambda h: -(shares[h] * len(wild) % len(free))) * len(wild):
        if spare and wild_shares[h] < shares[h]:
            wild_shares[h] += 1
            spare -= 1
    mild_shares = {h: shares[h] - wild_shares[h] for h in holders}
    if mild_shares[None] < 0 or any(v < 0 for v in mild_shares.values()):
        fail(f"{s['file']}: the tiers cannot be dealt: {shares}")
    dealt_mild = deal(len(mild), mild_shares)
    dealt_wild = deal(len(wild), wild_shares)
    places = {}
    for name in shares:
        if name:
            closer = s["closers"].get(plan_of(name))
            mine = [mild[k] for k in dealt_mild.get(name, [])] + [wild[k] for k in dealt_wild.get(name, [])]
            places[name] = mine + ([closer] if closer is not None else [])
    return places


def deal_sections(drawn, sections):
    """For every test and section, the places of the pool file's questions
    that the test takes."""
    taken = {name: {} for name, *_ in TESTS}
    for i, s in enumerate(sections):
        count = len(s["questions"])
        # The tests that share nothing: the 100s' one plan, Pur200, Pur400,
        # Pur500, and the questions none of them takes.
        shares = {}
        for name in (HUNDREDS[0],) + DRAW_ORDER:
            if i in drawn[name]:
                shares[name] = share_in(test_named(name), s)
        shares[None] = 0
        for name, places in deal_closed(s, shares).items():
            if name == HUNDREDS[0]:
                for hundred in HUNDREDS:
                    taken[hundred][i] = places
            else:
                taken[name][i] = places
        if i in drawn["Pur1000.tes"]:
            share = share_in(test_named("Pur1000.tes"), s)
            taken["Pur1000.tes"][i] = deal_closed(s, {"Pur1000.tes": share, None: 0})["Pur1000.tes"]
        taken["Pur1500.tes"][i] = list(range(count))
    return taken


def section_questions(test, s, places):
    """A section's questions in a test: the milestones, then the file's
    questions in the file's order; in a 100-question test the gendered
    pairs stand in the middle of those. A late milestone stands before the
    first question of the wildest tier."""
    wording = test[4]
    questions = [(s["questions"][p], s["tiers"][p]) for p in places]
    if wording and s[wording]:
        middle = len(questions) // 2
        questions[middle:middle] = [(q, None) for q in s[wording]]
    wild = next(k for k, (_, tier) in enumerate(questions) if tier == WILDEST)
    questions[wild:wild] = [(q, None) for q in s["late"]]
    return s["opening"] + [q for q, _ in questions]


def build_entries(sections):
    """Every test as a list of sections: (title, [questions])."""
    drawn = draw_sections(sections)
    taken = deal_sections(drawn, sections)
    tests = {}
    for test in TESTS:
        name = test[0]
        order = section_order(name, drawn[name], sections)
        tests[name] = [(sections[i]["title"], section_questions(test, sections[i], taken[name][i]))
                       for i in order]
    return tests


def share_wording(where, start, target, total):
    """Which of a note's three wordings tells truthfully where the note
    stands, or a failure when it stands too far from its share."""
    if abs(start - target) > total * NEAR_SHARE:
        fail(f"no section begins near question {target} of {total}")
    exact, before, after = where
    return exact if start == target else before if start < target else after


def file_lines(name, entries):
    """The lines of a question file: section lines, note blocks, questions."""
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


def check_written(name, data, expected_entries, core_titles):
    """The file as the game reads it: its form, and what it holds."""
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
    if len(questions) != TEST_SIZES[name]:
        fail(f"{name}: reads as {len(questions)} questions, {TEST_SIZES[name]} expected")
    if not 1 <= len(sections) <= MAX_SECTIONS or len(sections) == BREAKDOWN_PAGE:
        fail(f"{name}: {len(sections)} sections; 1..{MAX_SECTIONS}, never {BREAKDOWN_PAGE}")
    if TEST_SIZES[name] == 1500 and len(sections) <= BREAKDOWN_PAGE:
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
    return sections, len(notes)


def check_tests(pool, read):
    """The rules across the tests, on the files as the game reads them:
    read[name] is a file's sections as (title, [questions])."""
    where = {}      # a pool question: (pool file, tier)
    gendered = {}   # a gendered wording: its pool file
    milestone = {}  # a milestone: its pool file
    family = {}     # any question: its families
    for s in pool:
        for text, tier in zip(s["questions"], s["tiers"]):
            where[normalized(text)] = (s, tier)
        for text in s["M"] + s["F"]:
            gendered[normalized(text)] = s
        for text in s["milestones"]:
            milestone[normalized(text)] = s
        for text, families in s["families"].items():
            family[normalized(text)] = families
    by_title = {s["title"]: s for s in pool}
    core_titles = {s["title"] for s in pool if s["number"] in CORE_FILES}

    # 1. The 100s (together), Pur200, Pur400 and Pur500 share no question.
    owner = {}
    for name, *_, apart in TESTS:
        if not apart:
            continue
        group = HUNDRED_PLAN if name in HUNDREDS else name
        for title, questions in read[name]:
            for q in questions:
                key = normalized(q)
                if key in milestone:
                    continue
                if owner.setdefault(key, group) != group:
                    fail(f"{name}: {q!r} is also asked in {owner[key]}")

    closers = {plan: s["questions"][place] for s in pool for plan, place in s["closers"].items()}
    for name, sections in read.items():
        # 2. Every test ends on a core section, and on its own closer.
        if sections[-1][0] not in core_titles:
            fail(f"{name}: ends on {sections[-1][0]!r}, not on a core section")
        if sections[-1][1][-1] != closers[plan_of(name)]:
            fail(f"{name}: ends on {sections[-1][1][-1]!r}, not on its closer "
                 f"{closers[plan_of(name)]!r}")
        # 3. Every test opens on milestones, the mildest it can.
        if sections[0][0] != pool[opening_section(name, pool)]["title"]:
            fail(f"{name}: opens with {sections[0][0]!r}, not with the section of its "
                 f"first milestones")
        in_test = collections.Counter()
        for title, questions in sections:
            s = by_title[title]
            for q in questions:
                key = normalized(q)
                if key not in where and gendered.get(key) is not s and milestone.get(key) is not s:
                    fail(f"{name}: {q!r} stands in {title!r} but is not of its pool file")
            # The milestones open their section, in the list's order, a late
            # one stands just before the section's first question of the
            # wildest tier, and they stand nowhere else.
            opening_run = questions[:len(s["opening"])]
            wild = next((k for k, q in enumerate(questions)
                         if normalized(q) in where and where[normalized(q)][1] == WILDEST),
                        len(questions))
            late_run = questions[wild - len(s["late"]):wild]
            rest = questions[len(s["opening"]):wild - len(s["late"])] + questions[wild:]
            if (opening_run != s["opening"] or late_run != s["late"]
                    or any(normalized(q) in milestone for q in rest)):
                fail(f"{name}: section {title!r} does not open with its milestones, "
                     f"or a late one stands elsewhere than before its wildest questions")
            # Joke families: one a section, a few a test.
            in_section = collections.Counter(f for q in questions for f in family[normalized(q)])
            for f, n in in_section.items():
                if n > 1:
                    fail(f"{name}: section {title!r} holds {n} questions of the family [{f}]")
            in_test.update(in_section)
            # 4. Every section ends on a question of its wildest tier.
            last = normalized(questions[-1])
            if last not in where or where[last][1] != WILDEST:
                fail(f"{name}: section {title!r} ends on {questions[-1]!r}, "
                     f"not on a question of tier {WILDEST}")
            # Each test takes its questions in the file's order, and its
            # fair share of every tier.
            common = [q for q in questions if normalized(q) in where]
            places = [s["questions"].index(q) for q in common]
            if places != sorted(places):
                fail(f"{name}: section {title!r} is not in the order of its pool file")
            tiers = {where[normalized(q)][1] for q in common}
            if len(common) >= TIERS and tiers != set(range(1, TIERS + 1)):
                fail(f"{name}: section {title!r} takes no question of tiers "
                     f"{sorted(set(range(1, TIERS + 1)) - tiers)}")
            # 5. Gendered wordings stand together in the middle.
            marks = [normalized(q) in gendered for q in questions]
            if name in HUNDREDS and sum(marks) < MIN_SECTION_PAIRS:
                fail(f"{name}: section {title!r} holds {sum(marks)} gendered questions, "
                     f"at least {MIN_SECTION_PAIRS}")
            if any(marks):
                first = marks.index(True)
                count = sum(marks)
                if (marks[first:first + count] != [True] * count or first < PAIRS_KEEP_OUT
                        or len(questions) - first - count < PAIRS_KEEP_OUT):
                    fail(f"{name}: the gendered questions of {title!r} do not stand "
                         f"together in the middle")
        for f, n in in_test.items():
            if n > FAMILY_MOST:
                fail(f"{name}: {n} questions of the family [{f}], at most {FAMILY_MOST}")
    for name in HUNDREDS:
        count = sum(normalized(q) in gendered for _, qs in read[name] for q in qs)
        if count < MIN_PAIRS:
            fail(f"{name}: {count} gendered questions, at least {MIN_PAIRS}")
    # 6. Pur1500 holds every question of the pool.
    held = {normalized(q) for _, qs in read["Pur1500.tes"] for q in qs}
    lacking = [k for k in list(where) + list(milestone) if k not in held]
    if lacking:
        fail(f"Pur1500.tes: lacks {len(lacking)} questions of the pool")


# --- Sizes, digests and the files shipped before -----------------------------

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3


def digest(data):
    """FNV-1a, 64 bits, over the whole file: the game computes the same."""
    value = FNV_OFFSET
    for byte in data:
        value = ((value ^ byte) * FNV_PRIME) & 0xFFFFFFFFFFFFFFFF
    return value


def git(*args):
    import subprocess
    result = subprocess.run(["git", "-C", str(ROOT), *args], capture_output=True)
    if result.returncode != 0:
        return None
    return result.stdout


def shipped_history():
    """(name, size, digest) of every version of each question file that
    the repository's history holds, oldest first; None when there is no
    whole history to read (no git, or a shallow clone)."""
    shallow = git("rev-parse", "--is-shallow-repository")
    if shallow is None or shallow.strip() != b"false":
        return None
    commits = git("log", "--reverse", "--format=%H", "HEAD", "--", "questions")
    if commits is None:
        return None
    versions = []
    for commit in commits.decode().split():
        for test in TESTS:
            data = git("show", f"{commit}:questions/{test[0]}")
            if data is None:
                continue
            version = (test[0], len(data), digest(data))
            if version not in versions:
                versions.append(version)
    return versions


def header_text(files, earlier):
    lines = [
        "// The seven shipped question files, written by tools/make_questions.py",
        "// whenever it builds them: each file's size in bytes and its digest",
        "// (FNV-1a, 64 bits, over the whole file), and the size and digest of every",
        "// earlier version of them that was shipped. A question file of any other",
        "// size than its own counts as modified; one that is, byte for byte, an",
        "// earlier version is a player's untouched copy of a file shipped before.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace snm {",
        "",
    ]
    for name, (test, _, data) in files.items():
        lines.append(f"constexpr uint32_t {test[1]} = {len(data)};")
    lines.append("")
    for name, (test, _, data) in files.items():
        lines.append(f"constexpr uint64_t Digest{test[1][4:]} = 0x{digest(data):016X};")
    lines += [
        "",
        "struct ShippedQuestionFile {",
        "  const char* name;  // as the catalogue names it",
        "  uint32_t size;",
        "  uint64_t digest;",
        "};",
        "",
        "// Oldest first.",
        "constexpr ShippedQuestionFile EarlierQuestionFiles[] = {",
    ]
    lines += [f'    {{"{n}", {size}, 0x{d:016X}}},' for n, size, d in earlier]
    lines += ["};", "", "}  // namespace snm", ""]
    return "\n".join(lines)


EARLIER_LINE = re.compile(r'^\s*\{"(Pur\w+\.tes)", (\d+), 0x([0-9A-F]{16})\},$', re.M)


def earlier_in_header(text):
    return [(m.group(1), int(m.group(2)), int(m.group(3), 16)) for m in EARLIER_LINE.finditer(text)]


# --- Main -------------------------------------------------------------------

def build():
    sections = read_pool()
    tests = build_entries(sections)
    files = {}
    for test in TESTS:
        entries = tests[test[0]]
        data = "".join(line + "\r\n" for line in file_lines(test[0], entries)).encode("ascii")
        files[test[0]] = (test, entries, data)
    male = files["Pur100M.tes"][1]
    female = files["Pur100F.tes"][1]
    if [t for t, _ in male] != [t for t, _ in female]:
        fail("the two 100-question tests must have the same sections")
    core_titles = [sections[index_of(sections, n)]["title"] for n in CORE_FILES]
    return sections, files, core_titles


def check_all(sections, files, core_titles, contents):
    """Checks every file as written (contents[name] are its bytes) and the
    rules across them; prints a line per file."""
    read = {}
    for name, (test, entries, _) in files.items():
        read[name], blocks = check_written(name, contents[name], entries, core_titles)
        questions = [q for _, qs in entries for q in qs]
        long = sum(len(q) > LONG_QUESTION for q in questions)
        print(f"{name:12} {len(contents[name]):7} bytes  {len(questions):5} questions  "
              f"{len(entries):2} sections  {blocks} note blocks  {long} over {LONG_QUESTION}  "
              f"opens with {entries[0][0]}, ends with {entries[-1][0]}")
    check_tests(sections, read)


def print_stats(sections, files):
    def line(label, questions):
        ever = sum(opening(q, 3) == HAVE_YOU_EVER for q in questions)
        words, count = opening_counts(questions).most_common(1)[0]
        print(f"  {label:34} {ever:4}/{len(questions):<5} {ever / len(questions):4.0%}"
              f"  {count:3}  {words}")
    print("openings: 'have you ever' share; the most frequent four-word opening")
    for s in sections:
        line(s["file"], s["milestones"] + s["questions"] + s["M"] + s["F"])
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
    parser.add_argument("--shared-words", type=int, metavar="USES",
                        help="also list pool questions that share a word at most USES "
                             "questions of the pool use (the same joke twice?), for a "
                             "human to judge")
    args = parser.parse_args()
    try:
        sections, files, core_titles = build()
        check_all(sections, files, core_titles, {n: f[2] for n, f in files.items()})
        current = {(name, len(data), digest(data)) for name, (_, _, data) in files.items()}
        history = shipped_history()
        if args.check:
            for name, (_, _, data) in files.items():
                path = OUT_DIR / name
                if not path.is_file() or path.read_bytes() != data:
                    fail(f"{name}: the shipped file differs from the pool's; run the tool")
            written = SIZE_HEADER.read_text()
            earlier = earlier_in_header(written)
            if written != header_text(files, earlier):
                fail(f"{SIZE_HEADER.name}: sizes or digests differ from the files; run the tool")
            if history is None:
                print("no whole git history here: the earlier files are taken as the header lists them")
            elif earlier != [v for v in history if v not in current]:
                fail(f"{SIZE_HEADER.name}: the earlier files differ from the history's; run the tool")
            print(f"shipped files and sizes are up to date; {len(earlier)} earlier files listed")
        else:
            if history is None:
                fail("the earlier question files are read from git: run the tool in a whole clone")
            earlier = [v for v in history if v not in current]
            for name, (test, entries, data) in files.items():
                (OUT_DIR / name).write_bytes(data)
            check_all(sections, files, core_titles,
                      {name: (OUT_DIR / name).read_bytes() for name in files})
            SIZE_HEADER.write_text(header_text(files, earlier))
            print(f"wrote {len(files)} question files and {SIZE_HEADER.relative_to(ROOT)}, "
                  f"{len(earlier)} earlier files listed")
        if args.stats:
            print_stats(sections, files)
        if args.shared_words is not None:
            for _, shared, a, b in shared_rare_words(sections, args.shared_words):
                print(f"{', '.join(shared)}\n      {a[0]}: {a[1]}\n      {b[0]}: {b[1]}")
        if args.similar is not None:
            for score, a, b in near_duplicates(sections, args.similar):
                print(f"{score:.2f}  {a[0]}: {a[1]}\n      {b[0]}: {b[1]}")
    except Failure as error:
        print(f"make_questions: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
