#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: small valid inputs of each format.

    python3 fuzz/make_seeds.py        # from the project folder

The files go to fuzz/corpus/<target>/ and are kept in the repository;
run this again only to change the seeds.
"""
import math
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- question files -----------------------------------------------------------

def lines(*rows, end=b"\r\n"):
    return b"".join(r + end for r in rows)


write("question_reader", "sections-and-notes.tes", lines(
    b"> First section", b"Is this the first question?", b"* A note", b"still a note *",
    b"Question two, after the note?", b">Title", b"> ", b"* only a note", b""))
write("question_reader", "long-line.tes", lines(b"> S", b"word " * 80, b"x" * 300, b"y"))
write("question_reader", "ctrl-z.tes", lines(b"> S", b"one", b"two") + b"\x1a" + lines(b"never"))
write("question_reader", "line-ends.tes", b"> S\rone\ntwo\r\n\r\nthree\n\r\n")
write("question_reader", "controls.tes", lines(b"> \x1b[31mred", b"ESC \x1b]0;title\x07 BEL",
                                               b"\x9b\x80\x9f\x00 C1 and NUL", b"\xe2\x94\x80 UTF-8"))

# --- hall of fame ---------------------------------------------------------------

def real6(value):
    if value == 0:
        return bytes(6)
    m, k = math.frexp(abs(value))          # value = m * 2^k, 0.5 <= m < 1
    significand = round(m * 2 ** 40)
    exponent = k - 1 + 129
    if significand == 2 ** 40:
        significand //= 2
        exponent += 1
    field = (significand - 2 ** 39) | (2 ** 39 if value < 0 else 0)
    return bytes([exponent]) + field.to_bytes(5, "little")


def text(s, room):
    return bytes([len(s)]) + s + bytes(room - len(s))


def table(entries):
    names, scores, dates = b"", b"", b""
    for name, score, date in entries:
        names += text(name, 15)
        scores += real6(score)
        dates += text(date, 8)
    return names + scores + dates


BLANK = [(b"<BLANK>", 0.0, b"..None..")] * 10 + [(b"<BLANK>", 100.0, b"..None..")] * 10
assert len(table(BLANK)) == 620
write("halloffame", "blank.hof", table(BLANK) * 6)
used = ([(b"Ann", 97.5, b"3/7/24"), (b"Bob", 90.0, b"12/31/99")] + BLANK[2:10] +
        [(b"Eve", 12.25, b"1/1/0"), (b"Max Mustermann!", 30.0 + 2 ** -35, b"5/5/5")] + BLANK[12:])
write("halloffame", "entries.hof", table(BLANK) + table(used) + table(BLANK) * 4)
write("halloffame", "two-records.hof", table(BLANK) * 6 + table(used) * 6)
write("halloffame", "empty.hof", b"")

# --- saved games (for the savegame target's question file) ----------------------

def saved(done, players, lines_before, section, yes, titles, sizes):
    record = struct.pack("<hhhh", 200, done, players, lines_before)
    for p in range(1, 10):
        for s in range(1, 41):
            record += struct.pack("<h", yes.get((p, s), 0))
    record += bytes([section])
    for s in range(1, 41):
        t = titles.get(s, b"")
        record += bytes([len(t)]) + t + bytes(255 - len(t))
    record += bytes(sizes.get(s, 0) for s in range(1, 41))
    assert len(record) == 11009
    return record


T = {1: b"First section", 2: b"Second section", 3: b"Third section"}
write("savegame", "at-question-1.sav", saved(0, 1, 1, 1, {}, {1: T[1]}, {}))
write("savegame", "at-question-3.sav", saved(2, 2, 5, 1, {(1, 1): 2, (2, 1): 1}, {1: T[1]}, {1: 2}))
write("savegame", "new-section.sav", saved(4, 3, 8, 2, {(1, 1): 4, (3, 1): 1}, T, {1: 4, 2: 0}))
write("savegame", "nine-players.sav",
      saved(8, 9, 14, 3, {(p, s): min(p, 4) for p in range(1, 10) for s in (1, 2)}, T,
            {1: 4, 2: 4, 3: 0}))
write("savegame", "two-records.sav", saved(0, 1, 1, 1, {}, {1: T[1]}, {}) +
      saved(2, 2, 5, 1, {(1, 1): 2}, {1: T[1]}, {1: 2}))

# --- terminal input -------------------------------------------------------------

write("input_decoder", "typing.txt", b"Hello, world!\r\x7f\x08\x03")
write("input_decoder", "cursor-keys.txt", b"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1b[1;5A\x1b[H\x1b[F")
write("input_decoder", "editing-keys.txt", b"\x1b[2~\x1b[3~\x1b[5;2~\x1b[6~\x1b[1~\x1b[4~\x1b[7^\x1b[8$")
write("input_decoder", "function-keys.txt",
      b"\x1bOP\x1bOQ\x1b[1;2R\x1b[[A\x1b[[E\x1b[15~\x1b[21~\x1b[23~\x1b[24;5~\x1b[11~")
write("input_decoder", "alt-and-escape.txt", b"\x1ba\x1b1\x1bZ\x1b\x1b[A\x1b\x1b\x1b")
write("input_decoder", "utf8.txt", "é ü ░ ─ € 😀".encode() + b"\xc3\x28\xe2\x82")
write("input_decoder", "modifiers-and-answers.txt",
      b"\x1b[1;3B\x1b[6;5~\x1b[1;7P\x1b[23;2~\x1bOb\x1b[28^\x1b\x1b[0n\x1b[0nx\x1b[3n\x1b[1;5\x1b[0n")
write("input_decoder", "alt-punctuation-and-shape-answer.txt",
      b"\x1b!\x1b{\x1b\\\x1b\r\x1b\t\x1b\x7f\x1b \x1b[1;5E\x1bP1$r2 q\x1b\\\x1bP0$r\x1b\\\x1bPx\x1bP1$r4 q")
write("input_decoder", "hostile-shape-answers.txt",
      b"\x1bP1$r2\x1b[B\r q\x1b\\x\x901$r2 q\x9c\x90zz\r\x1b\\\x1bP1$r2\x07q\x1b\\y\x1bP1$r2 q\x1b[0n\x1b\\")

# --- terminal writer: operation scripts (see terminal_writer_fuzz.cpp) ----------

# Op bytes are taken modulo 9: 0 cell, 1 run, 2 cursor, 3 mode, 4 register,
# 5 blink, 6 scroll, 7 resize, 8 update.
write("terminal_writer", "text-80x25.bin",
      bytes([2, 0, 0]) + bytes([1, 0, 0, 40, ord("A"), 0x0F, 8, 1, 5, 10, 20, 0xDB, 0x8C, 8,
                                2, 10, 5, 1, 8, 6, 3, 8]))
write("terminal_writer", "intro-and-resize.bin",
      bytes([2, 5, 40]) + bytes([3, 4, 20, 63, 0, 0, 5, 1, 30, 0, 80, ord(" "), 0x40, 8,
                                 7, 1, 2, 200, 250, 8, 3, 8, 7, 0, 8]))
write("terminal_writer", "too-small.bin", bytes([0, 200, 200]) + bytes([0, 3, 3, 1, 7, 8, 7, 1, 0, 5, 5, 8]))
