#!/usr/bin/env python3
"""Builds the seven shipped question files from the question pool.

    tools/make_questions.py          check the pool, write questions/*.tes and
                                     src/base/question_file_sizes.h
    tools/make_questions.py --check  check the pool and that the shipped files
                                     and the size header are what this tool
                                     would write; writes nothing

The pool is questions/pool/NN-short-name.txt, NN = 01..30, plain ASCII text
with LF line ends: line 1 is "# " and the section title, then exactly 50
questions ordered from mild to wild, then optionally lines "M: " and "F: "
with male and female wordings for the two 100-question tests (the k-th "M: "
line pairs with the k-th "F: " line of the same file).

Every test draws its own sections, in its own order, and its own questions
from each section's 50, keeping their mild-to-wild order. The output is the
same on every run: all choices come from random.Random with fixed seeds. Any
rule broken, in the pool or in what was written, stops the tool with a
message and exit code 1. Python 3 standard library only; the build never
runs this tool.
"""

import argparse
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
POOL_LINE_MAX = 150       # longest question line in the pool
TITLE_MAX = 40            # titles stay clear of the breakdown's counts column
FILE_LINE_MAX = 160       # longest line of a question file
NOTE_LINE_MAX = 80        # note lines are not word-wrapped: one screen row
MAX_SECTIONS = 40         # the run state has room for 40 sections
MAX_SECTION_SIZE = 255    # and counts at most 255 questions in each
BREAKDOWN_PAGE = 20       # sections on the first page of the breakdown
LONG_QUESTION = 70        # longer questions exercise the word wrap

# (file name, size constant, sections, questions per section, wording)
TESTS = [
    ("Pur100M.tes", "SizePur100M", 10, 10, "M"),
    ("Pur100F.tes", "SizePur100F", 10, 10, "F"),
    ("Pur200.tes", "SizePur200", 10, 20, None),
    ("Pur400.tes", "SizePur400", 16, 25, None),
    ("Pur500.tes", "SizePur500", 25, 20, None),
    ("Pur1000.tes", "SizePur1000", 25, 40, None),
    ("Pur1500.tes", "SizePur1500", 30, 50, None),
]

OPENING_NOTES = [
    "* Answer every question honestly, one key per player: your YES or your NO key.",
    "* Every YES costs you purity; every NO keeps it. There is no time limit. *",
]
HIDDEN_NOTE = "* Chosen hidden answers? Then each answer shows as an X and nobody sees yours. *"
SAVE_NOTE = "* A long one: player 1's save key saves the test, to carry on another day. *"

# Notes inside the long tests, at the start of the section that begins
# nearest to each share of the test.
INNER_NOTES = {
    "Pur1000.tes": [
        (1, 2, [
            "* Halfway there! {done} questions answered, {left} to go.",
            "* Stretch your legs, fill your glass and keep being honest. *",
        ]),
    ],
    "Pur1500.tes": [
        (1, 3, [
            "* A third of the way: {done} questions answered, {left} to go.",
            "* Still here? Good. The questions do not get any milder. *",
        ]),
        (2, 3, [
            "* Two thirds done: {done} answered, only {left} left.",
            "* Nearly there. Any secrets still kept are running out of places to hide. *",
        ]),
    ],
}


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


# --- The pool ---------------------------------------------------------------

def normalized(text):
    """The text as compared for duplicates: lower case, words only."""
    return " ".join(re.findall(r"[a-z0-9]+", text.lower()))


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


def read_pool_file(path):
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
    questions = lines[1:1 + POOL_QUESTIONS]
    for n, text in enumerate(questions, start=2):
        if text.startswith(("M: ", "F: ")):
            fail(f"{name} line {n}: gendered wording among the {POOL_QUESTIONS} questions")
        check_question_text(f"{name} line {n}", text)
    wordings = {"M": [], "F": []}
    for n, line in enumerate(lines[1 + POOL_QUESTIONS:], start=2 + POOL_QUESTIONS):
        if line[:3] not in ("M: ", "F: "):
            fail(f"{name} line {n}: after the {POOL_QUESTIONS} questions only 'M: ' and 'F: ' lines")
        check_question_text(f"{name} line {n}", line[3:])
        wordings[line[0]].append(line[3:])
    if len(wordings["M"]) != len(wordings["F"]):
        fail(f"{name}: {len(wordings['M'])} 'M: ' lines but {len(wordings['F'])} 'F: ' lines")
    for m, f in zip(wordings["M"], wordings["F"]):
        if normalized(m) == normalized(f):
            fail(f"{name}: male and female wordings are the same: {m!r}")
    return {"file": name, "title": title, "questions": questions,
            "M": wordings["M"], "F": wordings["F"]}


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
        by_number[number] = read_pool_file(path)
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
        for n, text in enumerate(s["questions"], start=2):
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


# --- Choosing the questions -------------------------------------------------

def spread_sample(rng, total, count):
    """count indices of 0..total-1 in rising order, one from each of count
    equal bands, so that a test keeps the whole mild-to-wild arc."""
    picks = []
    for band in range(count):
        low = band * total // count
        high = (band + 1) * total // count
        picks.append(rng.randrange(low, high))
    return picks


def choose_hundred(sections):
    """The sections, order and questions shared by the two 100-question tests,
    with the positions at which each gendered section takes its wordings."""
    name, _, section_count, per_section, _ = TESTS[0]
    rng = random.Random(f"{SEED}:Pur100")
    gendered = [i for i, s in enumerate(sections) if s["M"]]
    if len(gendered) > section_count:
        fail(f"{len(gendered)} pool files hold gendered wordings; the 100-question "
             f"tests have room for {section_count} sections")
    others = [i for i in range(len(sections)) if i not in gendered]
    chosen = gendered + rng.sample(others, section_count - len(gendered))
    rng.shuffle(chosen)
    plan = []
    for i in chosen:
        picks = spread_sample(rng, POOL_QUESTIONS, per_section)
        pairs = len(sections[i]["M"])
        if pairs > per_section:
            fail(f"{sections[i]['file']}: {pairs} gendered wordings, at most {per_section}")
        slots = sorted(rng.sample(range(per_section), pairs))
        plan.append((i, picks, slots))
    return plan


def build_entries(test, sections, hundred_plan):
    """The test as a list of sections: (title, [questions])."""
    name, _, section_count, per_section, wording = test
    if wording:
        result = []
        for i, picks, slots in hundred_plan:
            s = sections[i]
            questions = [s["questions"][p] for p in picks]
            for slot, text in zip(slots, s[wording]):
                questions[slot] = text
            result.append((s["title"], questions))
        return result
    rng = random.Random(f"{SEED}:{name}")
    chosen = rng.sample(range(len(sections)), section_count)
    rng.shuffle(chosen)
    result = []
    for i in chosen:
        s = sections[i]
        if per_section == POOL_QUESTIONS:
            picks = list(range(POOL_QUESTIONS))
        else:
            picks = spread_sample(rng, POOL_QUESTIONS, per_section)
        result.append((s["title"], [s["questions"][p] for p in picks]))
    return result


def file_lines(test, entries):
    """The lines of a question file: section lines, note blocks, questions."""
    name = test[0]
    total = sum(len(q) for _, q in entries)
    opening = list(OPENING_NOTES)
    opening.append(SAVE_NOTE if total > 100 else HIDDEN_NOTE)

    # The section whose first question lies nearest to each share of the test.
    inner = {}
    starts = []
    done = 0
    for _, questions in entries:
        starts.append(done)
        done += len(questions)
    for numerator, denominator, lines in INNER_NOTES.get(name, []):
        target = total * numerator // denominator
        k = min(range(1, len(entries)), key=lambda j: abs(starts[j] - target))
        if k in inner:
            fail(f"{name}: two inner note blocks at section {k + 1}")
        inner[k] = [line.format(done=starts[k], left=total - starts[k]) for line in lines]

    lines = []
    for k, (title, questions) in enumerate(entries):
        lines.append("> " + title)
        if k == 0:
            lines.extend(opening)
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


def check_written(test, data, expected_entries):
    name, _, section_count, per_section, _ = test
    nominal = section_count * per_section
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
    if len({normalized(q) for q in questions}) != len(questions):
        fail(f"{name}: a question appears twice")
    if not notes or notes[0][0] != 1 or not 2 <= len(notes[0][1]) <= 3:
        fail(f"{name}: must open with a note block of two or three lines")
    for _, block in notes:
        for line in block:
            if len(line) > NOTE_LINE_MAX:
                fail(f"{name}: note line longer than {NOTE_LINE_MAX}: {line!r}")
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
    hundred = choose_hundred(sections)
    files = {}
    for test in TESTS:
        entries = build_entries(test, sections, hundred)
        data = "".join(line + "\r\n" for line in file_lines(test, entries)).encode("ascii")
        files[test[0]] = (test, entries, data)
    male = files["Pur100M.tes"][1]
    female = files["Pur100F.tes"][1]
    if [t for t, _ in male] != [t for t, _ in female]:
        fail("the two 100-question tests must have the same sections")
    return sections, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="verify the shipped files instead of writing them")
    parser.add_argument("--similar", type=float, metavar="SCORE",
                        help="also list pool questions whose content words overlap "
                             "by at least SCORE (0..1), for a human to judge")
    args = parser.parse_args()
    try:
        sections, files = build()
        sizes = {}
        for name, (test, entries, data) in files.items():
            count, blocks = check_written(test, data, entries)
            sizes[test[1]] = len(data)
            questions = [q for _, qs in entries for q in qs]
            long = sum(len(q) > LONG_QUESTION for q in questions)
            print(f"{name:12} {len(data):7} bytes  {len(questions):5} questions  "
                  f"{count:2} sections  {blocks} note blocks  {long} over {LONG_QUESTION}")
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
                check_written(test, (OUT_DIR / name).read_bytes(), entries)
            SIZE_HEADER.write_text(header)
            print(f"wrote {len(files)} question files and {SIZE_HEADER.relative_to(ROOT)}")
        if args.similar is not None:
            for score, a, b in near_duplicates(sections, args.similar):
                print(f"{score:.2f}  {a[0]}: {a[1]}\n      {b[0]}: {b[1]}")
    except Failure as error:
        print(f"make_questions: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
