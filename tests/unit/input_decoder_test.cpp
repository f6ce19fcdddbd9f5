// The input decoder: bytes as terminals send them, and the PC keys they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_decoder.h"
#include "keys.h"

namespace snm {
namespace {

Key Ch(uint8_t c) { return Key{c, 0}; }
Key Ext(uint8_t scan) { return Key{0, scan}; }

std::string Show(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) s += (k.extended() ? "0/" : "") + std::to_string(k.extended() ? k.scan : k.ch) + " ";
  return s;
}

std::string Visible(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1b)
      s += "ESC";
    else if (c < 0x20 || c >= 0x7f)
      s += "\\x" + std::to_string(c);
    else
      s.push_back(static_cast<char>(c));
  }
  return s;
}

// Feeds each piece as one read; after the last one, when asked, the time
// for the rest of a sequence runs out.
std::vector<Key> Decode(const std::vector<std::string>& reads, bool thenTimeOut) {
  InputDecoder decoder;
  std::deque<Key> queue;
  for (const std::string& r : reads)
    decoder.feed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), queue);
  if (thenTimeOut && decoder.holding()) decoder.expire(queue);
  return std::vector<Key>(queue.begin(), queue.end());
}

struct Case {
  std::string bytes;
  std::vector<Key> keys;
};

// Whole reads as a terminal delivers a key press; the time-out afterwards
// settles nothing here, as each key is complete.
const Case SequenceCases[] = {
    // Printable characters and the control keys.
    {"a", {Ch('a')}},
    {"Y", {Ch('Y')}},
    {"\r", {Ch(KeyEnter)}},
    // Backspace is the terminal's erase character, here DEL, as most
    // terminals send it; the other byte is Ctrl-Backspace, as on xterm and
    // VTE terminals (and Ctrl-H, which sends the same byte).
    {"\x7f", {Ch(KeyBackspace)}},
    {"\x08", {Ch(KeyCtrlBackspace)}},
    {"\x03", {Ch(KeyCtrlC)}},
    {"\x1a", {Ch(KeyCtrlZ)}},
    {"\t", {Ch(9)}},
    {std::string(1, '\0'), {Ext(3)}},
    // UTF-8 to code page 437, or dropped where it has none.
    {"\xc3\xa9", {Ch(0x82)}},          // e acute
    {"\xc3\x87", {Ch(0x80)}},          // C cedilla
    {"\xc2\xa0", {Ch(0xff)}},          // no-break space
    {"\xe2\x96\x91", {Ch(0xb0)}},      // light shade
    {"\xe2\x8c\x82", {Ch(127)}},        // the house, byte 127's glyph
    // A character without a byte of its own is a key all the same, with no
    // character a prompt could take.
    {"\xe2\x82\xac", {Ext(ScanForeignCharacter)}},      // the euro sign
    {"\xe2\x98\xba", {Ext(ScanForeignCharacter)}},      // the smiley is byte 1: never a control key
    {"\xe2\x86\x90", {Ext(ScanForeignCharacter)}},      // the left arrow glyph is byte 27: never an Escape
    {"\xf0\x9f\x94\xa5", {Ext(ScanForeignCharacter)}},  // outside the Basic Multilingual Plane
    {"\xc3(", {Ch('(')}},              // a broken character drops its lead byte only
    {"\x9b", {}},                      // a lone C1 byte
    // Cursor keys, normal and application mode, with modifiers, rxvt's.
    {"\x1b[A", {Ext(ScanUp)}},
    {"\x1b[B", {Ext(ScanDown)}},
    {"\x1b[C", {Ext(ScanRight)}},
    {"\x1b[D", {Ext(ScanLeft)}},
    {"\x1bOA", {Ext(ScanUp)}},
    {"\x1bOD", {Ext(ScanLeft)}},
    {"\x1b[1;5A", {Ext(141)}},      // Ctrl-Up
    {"\x1b[1;2D", {Ext(ScanLeft)}},  // Shift with a cursor key: the plain code
    {"\x1b[1;8C", {Ext(157)}},      // Ctrl-Alt-Shift-Right: Alt counts first
    {"\x1b[a", {Ext(ScanUp)}},      // rxvt's Shift-Up
    {"\x1bOb", {Ext(145)}},         // rxvt's Ctrl-Down
    // Home and End in every dialect.
    {"\x1b[H", {Ext(ScanHome)}},
    {"\x1bOH", {Ext(ScanHome)}},
    {"\x1b[1~", {Ext(ScanHome)}},
    {"\x1b[7~", {Ext(ScanHome)}},
    {"\x1b[7$", {Ext(ScanHome)}},  // rxvt's Shift-Home
    {"\x1b[7^", {Ext(119)}},       // rxvt's Ctrl-Home
    {"\x1b[1;5H", {Ext(119)}},
    {"\x1b[F", {Ext(ScanEnd)}},
    {"\x1bOF", {Ext(ScanEnd)}},
    {"\x1b[4~", {Ext(ScanEnd)}},
    {"\x1b[8~", {Ext(ScanEnd)}},
    {"\x1b[8@", {Ext(117)}},  // rxvt's Ctrl-Shift-End: Ctrl counts first
    // The editing keys.
    {"\x1b[2~", {Ext(ScanInsert)}},
    {"\x1b[3~", {Ext(ScanDelete)}},
    {"\x1b[3;2~", {Ext(ScanDelete)}},
    {"\x1b[5~", {Ext(ScanPgUp)}},
    {"\x1b[5;5~", {Ext(132)}},
    {"\x1b[6~", {Ext(ScanPgDn)}},
    {"\x1b[6^", {Ext(118)}},
    // Function keys: xterm, modified xterm, rxvt, the Linux console.
    {"\x1bOP", {Ext(59)}},
    {"\x1bOS", {Ext(62)}},
    {"\x1b[1;2P", {Ext(84)}},
    {"\x1bO2Q", {Ext(85)}},  // Shift-F2 as xterm once sent it
    {"\x1b[11~", {Ext(59)}},
    {"\x1b[14~", {Ext(62)}},
    {"\x1b[[A", {Ext(59)}},
    {"\x1b[[E", {Ext(63)}},
    {"\x1b[15~", {Ext(63)}},
    {"\x1b[17~", {Ext(64)}},
    {"\x1b[18~", {Ext(65)}},
    {"\x1b[19~", {Ext(66)}},
    {"\x1b[20~", {Ext(67)}},
    {"\x1b[21~", {Ext(68)}},
    {"\x1b[23~", {Ext(133)}},
    {"\x1b[24~", {Ext(134)}},
    {"\x1b[24;5~", {Ext(138)}},
    {"\x1b[28~", {Ext(88)}},  // rxvt's Shift-F5
    {"\x1b[28^", {Ext(98)}},  // rxvt's Ctrl-Shift-F5: Ctrl counts first
    // Shift-Tab and keypad 5.
    {"\x1b[Z", {Ext(ScanShiftTab)}},
    {"\x1b[E", {Ext(ScanCenter)}},
    {"\x1b[G", {Ext(ScanCenter)}},
    {"\x1b[1;5E", {Ext(ScanCtrlCenter)}},  // Ctrl-keypad-5
    {"\x1b[1;2E", {Ch('5')}},              // Shift-keypad-5: Shift turns the digits on
    {"\x1b[1;6E", {Ext(ScanCtrlCenter)}},  // Ctrl counts before Shift
    {"\x1b[1;3E", {Ext(ScanCenter)}},      // Alt keeps the plain code
    // Alt and a letter or digit: the PC's Alt scan codes.
    {"\x1b" "a", {Ext(30)}},
    {"\x1b" "A", {Ext(30)}},
    {"\x1bq", {Ext(16)}},
    {"\x1bp", {Ext(25)}},
    {"\x1bl", {Ext(38)}},
    {"\x1bz", {Ext(44)}},
    {"\x1bm", {Ext(50)}},
    {"\x1b" "1", {Ext(120)}},
    {"\x1b" "9", {Ext(128)}},
    {"\x1b" "0", {Ext(129)}},
    {"\x1b-", {Ext(130)}},
    {"\x1b=", {Ext(131)}},
    // Alt with the digit row's shifted characters: Shift changes nothing
    // under Alt on the PC, so they are Alt-1 .. Alt-=.
    {"\x1b!", {Ext(120)}},
    {"\x1b@", {Ext(121)}},
    {"\x1b#", {Ext(122)}},
    {"\x1b$", {Ext(123)}},
    {"\x1b%", {Ext(124)}},
    {"\x1b^", {Ext(125)}},
    {"\x1b&", {Ext(126)}},
    {"\x1b*", {Ext(127)}},
    {"\x1b(", {Ext(128)}},
    {"\x1b)", {Ext(129)}},
    {"\x1b_", {Ext(130)}},
    {"\x1b+", {Ext(131)}},
    // Alt with the punctuation keys, and with their shifted characters.
    {"\x1b]", {Ext(27)}},
    {"\x1b;", {Ext(39)}},
    {"\x1b'", {Ext(40)}},
    {"\x1b`", {Ext(41)}},
    {"\x1b\\", {Ext(43)}},
    {"\x1b,", {Ext(51)}},
    {"\x1b.", {Ext(52)}},
    {"\x1b/", {Ext(53)}},
    {"\x1b{", {Ext(26)}},
    {"\x1b}", {Ext(27)}},
    {"\x1b:", {Ext(39)}},
    {"\x1b\"", {Ext(40)}},
    {"\x1b~", {Ext(41)}},
    {"\x1b|", {Ext(43)}},
    {"\x1b<", {Ext(51)}},
    {"\x1b>", {Ext(52)}},
    {"\x1b?", {Ext(53)}},
    // Alt-[, Alt-O and Alt-P begin sequences: they are the keys once
    // nothing more came in time.
    {"\x1b[", {Ext(26)}},
    {"\x1bO", {Ext(24)}},
    {"\x1bP", {Ext(25)}},
    {"\x1bp", {Ext(25)}},
    // Alt with the keys that send a control character; Alt-Space is a space.
    {"\x1b\r", {Ext(28)}},
    {"\x1b\x7f", {Ext(14)}},
    {"\x1b\x08", {Ext(14)}},  // Ctrl-Alt-Backspace: Alt counts first
    {"\x1b\t", {Ext(165)}},
    {"\x1b ", {Ch(' ')}},
    // Alt-Esc stays two presses of Escape: tmux holds a lone ESC for up to
    // half a second, so two quick presses reach the program as ESC ESC, and
    // a player who presses Escape twice to abort must abort.
    {"\x1b\x1b", {Ch(KeyEscape), Ch(KeyEscape)}},
    {"\x1b\x1b[", {Ch(KeyEscape), Ext(26)}},
    // rxvt's Alt with a cursor key: ESC before the key's sequence.
    {"\x1b\x1b[A", {Ext(152)}},
    {"\x1b\x1bOP", {Ext(104)}},
    // The terminal's answer to the status query is no key, wherever it
    // comes, and never joins one: behind a held ESC, the ESC is Escape.
    {"\x1b[0n", {}},
    {"\x1b[3n", {}},
    {"a\x1b[0nb", {Ch('a'), Ch('b')}},
    {"\x1b\x1b[0n", {Ch(KeyEscape)}},
    {"\x1b[1;5\x1b[0n", {}},  // a sequence broken off by an answer
    // So is the answer to the cursor shape query, whatever it names.
    {"\x1bP1$r2 q\x1b\\", {}},
    {"\x1bP0$r\x1b\\", {}},
    {"\x1bP1$r0m\x1b\\", {}},
    {"a\x1bP1$r4 q\x1b\\b", {Ch('a'), Ch('b')}},
    {"\x1b\x1bP1$r2 q\x1b\\", {Ch(KeyEscape)}},
    // Alt-P and a key typed at once are no answer: the key is typed anew.
    {"\x1bPx", {Ext(25), Ch('x')}},
    {"\x1bP1x", {Ext(25), Ch('1'), Ch('x')}},
    {"\x1bP1", {Ext(25), Ch('1')}},
    {"\x1bP1$r2 q", {}},             // an answer cut short is dropped whole
    // An answer with a byte no answer holds is dropped whole, up to its
    // terminator: none of its tail becomes keys, and what follows is read.
    {"\x1bP1$r2 q\x1b[A", {}},
    {"\x1bP1$r2\x1b[B\rq\x1b\\y", {Ch('y')}},
    {"\x1bP1$r2\a q\x1b\\", {}},
    {"\x1bP1$r\xc3\xa9 q\x1b\\x", {Ch('x')}},
    {"\x1bP1$r" + std::string(40, '2') + " q\x1b\\x", {Ch('x')}},
    {"\x1bP1$r2 q\x1b[0n\x1b\\", {}},
    // The 8-bit form is an answer too, and never keys.
    {"\x90" "1$r2 q\x9c", {}},
    {"\x90" "1$r2\x1b[B\r\x9cy", {Ch('y')}},
    {"\x90" "zz\r\x1b\\", {}},
    // Unknown sequences are dropped whole, never delivered in pieces.
    {"\x1b[99~", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[200~", {}},
    {"\x1b[1;5X", {}},
    {"\x1b[2;5A", {}},
    {"\x1bOX", {}},
    {"\x1b[[Z", {}},
    {"\x1b\x01", {}},  // Alt with a control character the PC gives no code
    {"\x1b\xc3\xa9", {}},
    {"\x1b[" + std::string(100, '1') + "~", {}},
    // Keys typed ahead arrive together and are all kept, in order.
    {"ab\x1b[Bc", {Ch('a'), Ch('b'), Ext(ScanDown), Ch('c')}},
    {"\x1b[99~x", {Ch('x')}},
    {"\x1b[1\x1b[A", {Ext(ScanUp)}},  // a sequence broken off by a new one
    {"\x1b[" + std::string(100, '1') + "~z", {Ch('z')}},
    {"y\r\x1b[23~n", {Ch('y'), Ch(KeyEnter), Ext(133), Ch('n')}},
};

TEST(TerminalDecoder, SequencesGiveTheirKeys) {
  for (const Case& c : SequenceCases) {
    std::vector<Key> got = Decode({c.bytes}, true);
    EXPECT_EQ(Show(got), Show(c.keys)) << "bytes: " << Visible(c.bytes);
  }
}

TEST(TerminalDecoder, EachSequenceSplitByteByByteGivesTheSameKeys) {
  // However the reads cut a key, the bytes wait for the rest.
  for (const Case& c : SequenceCases) {
    std::vector<std::string> reads;
    for (char b : c.bytes) reads.emplace_back(1, b);
    std::vector<Key> got = Decode(reads, true);
    EXPECT_EQ(Show(got), Show(c.keys)) << "bytes one at a time: " << Visible(c.bytes);
  }
}

// Every key whose code changes with a modifier, in xterm's form (CSI with
// the modifier mask plus one): Shift, Ctrl and Alt alone, and together,
// where Alt counts before Ctrl and Ctrl before Shift.
TEST(TerminalDecoder, ModifiedKeysGiveThePcsOwnCodes) {
  struct Row {
    const char* name;
    std::string before, after;  // the sequence around the modifier number
    int shift, ctrl, alt;
  };
  const Row rows[] = {
      {"F1", "\x1b[1;", "P", 84, 94, 104},     {"F2", "\x1b[1;", "Q", 85, 95, 105},
      {"F3", "\x1b[1;", "R", 86, 96, 106},     {"F4", "\x1b[1;", "S", 87, 97, 107},
      {"F5", "\x1b[15;", "~", 88, 98, 108},    {"F6", "\x1b[17;", "~", 89, 99, 109},
      {"F7", "\x1b[18;", "~", 90, 100, 110},   {"F8", "\x1b[19;", "~", 91, 101, 111},
      {"F9", "\x1b[20;", "~", 92, 102, 112},   {"F10", "\x1b[21;", "~", 93, 103, 113},
      {"F11", "\x1b[23;", "~", 135, 137, 139}, {"F12", "\x1b[24;", "~", 136, 138, 140},
      {"Left", "\x1b[1;", "D", 75, 115, 155},  {"Right", "\x1b[1;", "C", 77, 116, 157},
      {"End", "\x1b[1;", "F", 79, 117, 159},   {"PgDn", "\x1b[6;", "~", 81, 118, 161},
      {"Home", "\x1b[1;", "H", 71, 119, 151},  {"PgUp", "\x1b[5;", "~", 73, 132, 153},
      {"Up", "\x1b[1;", "A", 72, 141, 152},    {"Down", "\x1b[1;", "B", 80, 145, 160},
      {"Insert", "\x1b[2;", "~", 82, 146, 162}, {"Delete", "\x1b[3;", "~", 83, 147, 163},
  };
  struct Held {
    const char* name;
    int parameter;  // the modifier mask plus one
    int Row::*code;
  };
  const Held helds[] = {
      {"Shift", 2, &Row::shift},         {"Ctrl", 5, &Row::ctrl},          {"Alt", 3, &Row::alt},
      {"Ctrl-Shift", 6, &Row::ctrl},     {"Alt-Shift", 4, &Row::alt},      {"Ctrl-Alt", 7, &Row::alt},
  };
  for (const Row& r : rows)
    for (const Held& h : helds) {
      const std::string bytes = r.before + std::to_string(h.parameter) + r.after;
      EXPECT_EQ(Show(Decode({bytes}, true)), Show({Ext(static_cast<uint8_t>(r.*h.code))}))
          << h.name << "-" << r.name << ": " << Visible(bytes);
    }
  // A key whose code no modifier changes.
  EXPECT_EQ(Show(Decode({"\x1b[Z"}, true)), Show({Ext(ScanShiftTab)}));
}

// Backspace is the terminal's erase character (termios VERASE); the other
// of DEL and BS is Ctrl-Backspace, 127 as on the PC.
TEST(TerminalDecoder, BackspaceIsTheTerminalsEraseCharacterAndTheOtherByteCtrlBackspace) {
  struct Row {
    int eraseCharacter;
    uint8_t backspaceByte;
  };
  const Row rows[] = {
      {0x7F, 0x7F},  // stty erase ^?, the usual
      {0x08, 0x08},  // stty erase ^H
      {0x00, 0x7F},  // no erase character: DEL, as most terminals send
      {0x15, 0x7F},  // something else (^U): DEL
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("erase character " + std::to_string(r.eraseCharacter));
    EXPECT_EQ(BackspaceByteOf(r.eraseCharacter), r.backspaceByte);
  }
  struct Read {
    uint8_t backspaceByte;
    std::string bytes;
    std::vector<Key> keys;
  };
  const Read reads[] = {
      {0x7F, "\x7f\x08", {Ch(KeyBackspace), Ch(KeyCtrlBackspace)}},
      {0x08, "\x7f\x08", {Ch(KeyCtrlBackspace), Ch(KeyBackspace)}},
      // Alt-Backspace whichever byte comes: Alt counts first.
      {0x08, "\x1b\x7f\x1b\x08", {Ext(14), Ext(14)}},
  };
  for (const Read& r : reads) {
    InputDecoder decoder;
    decoder.setBackspaceByte(r.backspaceByte);
    std::deque<Key> queue;
    decoder.feed(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), queue);
    decoder.expire(queue);
    EXPECT_EQ(Show(std::vector<Key>(queue.begin(), queue.end())), Show(r.keys))
        << "Backspace " << int(r.backspaceByte) << ": " << Visible(r.bytes);
  }
}

// The answer to the cursor shape query (DECRQSS) gives the shape the
// terminal had, which the program puts back when it leaves; it is no key.
TEST(TerminalDecoder, TheCursorShapeAnswerGivesTheShapeAndNoKey) {
  struct Row {
    const char* name;
    std::vector<std::string> reads;
    int shape;
  };
  const Row rows[] = {
      {"xterm's steady block", {"\x1bP1$r2 q\x1b\\"}, 2},
      {"DEC's flag for a valid setting", {"\x1bP0$r4 q\x1b\\"}, 4},
      {"no number: the blinking block", {"\x1bP1$r q\x1b\\"}, 1},
      {"a bar, in pieces", {"\x1bP", "1$r6", " q\x1b", "\\"}, 6},
      {"refused", {"\x1bP0$r\x1b\\"}, NoCursorShape},
      {"no shape DECSCUSR has", {"\x1bP1$r7 q\x1b\\"}, NoCursorShape},
      {"the answer to another setting", {"\x1bP1$r0m\x1b\\"}, NoCursorShape},
      {"cut short", {"\x1bP1$r2 q"}, NoCursorShape},
      {"the last of two", {"\x1bP1$r2 q\x1b\\\x1bP1$r5 q\x1b\\"}, 5},
      {"Alt-P and a digit", {"\x1bP2 q"}, NoCursorShape},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InputDecoder decoder;
    std::deque<Key> queue;
    for (const std::string& read : r.reads)
      decoder.feed(reinterpret_cast<const uint8_t*>(read.data()), read.size(), queue);
    decoder.expire(queue);
    EXPECT_EQ(decoder.takeReportedCursorShape(), r.shape);
    EXPECT_EQ(decoder.takeReportedCursorShape(), NoCursorShape) << "taken once";
    EXPECT_EQ(decoder.takeStatusAnswers(), 0);
  }
}

// Reads that arrive at their times; the caller settles the held bytes when
// their time has come, before a later read and at the end, as the terminal
// does.
TEST(TerminalDecoder, HeldBytesWaitTheirOwnTimeFromTheirFirstByte) {
  struct Read {
    int64_t atMs;
    std::string bytes;
  };
  struct Timeline {
    const char* name;
    std::vector<Read> reads;
    int64_t endMs;
    std::vector<Key> keys;
    int answers;
    bool stillHolding;
  };
  const Timeline cases[] = {
      {"a lone ESC is Escape after 25 ms", {{0, "\x1b"}}, 25, {Ch(KeyEscape)}, 0, false},
      {"a lone ESC waits until then", {{0, "\x1b"}}, 24, {}, 0, true},
      {"after it, the rest is typed anew", {{0, "\x1b"}, {30, "[A"}}, 30, {Ch(KeyEscape), Ch('['), Ch('A')}, 0, false},
      {"the answer behind a held ESC", {{0, "\x1b"}, {10, "\x1b[0n"}}, 10, {Ch(KeyEscape)}, 1, false},
      {"an answer cut in two", {{0, "x\x1b["}, {5, "0n"}}, 5, {Ch('x')}, 1, false},
      {"a cursor key cut by 20 ms", {{0, "\x1b["}, {20, "A"}}, 20, {Ext(ScanUp)}, 0, false},
      // An introducer alone is Alt-[, Alt-Shift-O or Alt-Shift-P as soon as
      // a lone ESC would be Escape: a key typed after it stays a key.
      {"Alt-[ and then Q", {{0, "\x1b["}, {80, "Q"}}, 80, {Ext(26), Ch('Q')}, 0, false},
      {"PgDn cut by 200 ms, then a key", {{0, "\x1b[6"}, {200, "~q"}}, 200, {Ext(ScanPgDn), Ch('q')}, 0, false},
      {"F1 in application mode cut after its first parameter", {{0, "\x1bO2"}, {300, "P"}}, 300, {Ext(ScanShiftF1)},
       0, false},
      {"a character cut by 100 ms", {{0, "\xe2\x96"}, {100, "\x91"}}, 100, {Ch(0xb0)}, 0, false},
      {"ESC O waits as long as ESC to be Alt-Shift-O", {{0, "\x1bO"}}, IntroducerTimeoutMs - 1, {}, 0, true},
      {"and is it then", {{0, "\x1bO"}}, IntroducerTimeoutMs, {Ext(24)}, 0, false},
      {"ESC P waits as long to be Alt-Shift-P", {{0, "\x1bP"}}, IntroducerTimeoutMs - 1, {}, 0, true},
      {"and is it then", {{0, "\x1bP"}}, IntroducerTimeoutMs, {Ext(25)}, 0, false},
      {"a sequence past its introducer waits half a second", {{0, "\x1b[1;"}}, SequenceTimeoutMs - 1, {}, 0, true},
      // An answer without its terminator does not swallow a key typed
      // later, nor does one gone wrong; the tail of an answer cut by a
      // pause is no keys.
      {"a key after an answer with no terminator", {{0, "\x1bP1$r2 q"}, {100, "y"}}, 100, {Ch('y')}, 0, false},
      {"a key after an answer gone wrong", {{0, "\x1bP1$r2 x"}, {100, "y"}}, 100, {Ch('y')}, 0, false},
      {"the tail of an answer cut by 600 ms", {{0, "\x1bP1$r"}, {600, "2 q\x1b\\y"}}, 600, {Ch('y')}, 0, false},
      {"the cursor shape's answer cut by 200 ms", {{0, "\x1bP1$"}, {200, "r2 q\x1b\\"}}, 200, {}, 0, false},
      // Bytes that extend a sequence do not restart its time: at 520 it has
      // been dropped, and what comes is typed anew.
      {"a sequence's time counts from its first byte", {{0, "\x1b[1"}, {400, ";"}, {520, "A"}}, 520, {Ch('A')}, 0,
       false},
  };
  // The caller's clock starts anywhere.
  constexpr int64_t Start = 86400000;
  for (const Timeline& c : cases) {
    InputDecoder decoder;
    std::deque<Key> queue;
    int answers = 0;
    for (const Read& r : c.reads) {
      if (decoder.holding() && decoder.settleAtMs() <= Start + r.atMs) decoder.expire(queue);
      decoder.feed(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), queue, Start + r.atMs);
      answers += decoder.takeStatusAnswers();
    }
    if (decoder.holding() && decoder.settleAtMs() <= Start + c.endMs) decoder.expire(queue);
    EXPECT_EQ(Show(std::vector<Key>(queue.begin(), queue.end())), Show(c.keys)) << c.name;
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_EQ(decoder.holding(), c.stillHolding) << c.name;
  }
}

struct TimedCase {
  std::vector<std::string> reads;
  bool timeOut;
  std::vector<Key> keys;
  bool stillHolding;
};

TEST(TerminalDecoder, HeldBytesWaitForMoreOrAreSettledWhenTimeRunsOut) {
  const TimedCase cases[] = {
      // A lone ESC is the Escape key only once nothing followed in time.
      {{"\x1b"}, false, {}, true},
      {{"\x1b"}, true, {Ch(KeyEscape)}, false},
      {{"\x1b", "[", "A"}, false, {Ext(ScanUp)}, false},
      {{"\x1b\x1b"}, true, {Ch(KeyEscape), Ch(KeyEscape)}, false},
      // ESC O alone is Alt-Shift-O, ESC [ alone Alt-[; a sequence cut short
      // is dropped whole.
      {{"\x1bO"}, true, {Ext(24)}, false},
      {{"\x1b["}, true, {Ext(26)}, false},
      {{"\x1b[1;"}, false, {}, true},
      {{"\x1b[1;"}, true, {}, false},
      // A character split across reads waits for its last byte.
      {{"\xe2\x96"}, false, {}, true},
      {{"\xe2\x96", "\x91"}, false, {Ch(0xb0)}, false},
      {{"\xe2\x96"}, true, {}, false},
      // Keys before a held ESC are delivered at once.
      {{"ab\x1b"}, false, {Ch('a'), Ch('b')}, true},
      // An 8-bit DCS alone, or with the start of an answer that goes wrong,
      // is settled by the pause and nothing of it is held after.
      {{"\x90"}, true, {}, false},
      {{"\x90", "\x0d"}, true, {}, false},
      {{"\x90" "1$x"}, true, {}, false},
  };
  for (const TimedCase& c : cases) {
    InputDecoder decoder;
    std::deque<Key> queue;
    std::string all;
    for (const std::string& r : c.reads) {
      decoder.feed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), queue);
      all += r;
    }
    if (c.timeOut) decoder.expire(queue);
    std::vector<Key> got(queue.begin(), queue.end());
    EXPECT_EQ(Show(got), Show(c.keys)) << Visible(all) << (c.timeOut ? " then time out" : "");
    EXPECT_EQ(decoder.holding(), c.stillHolding) << Visible(all);
  }
}

TEST(TerminalDecoder, AfterATimeOutTheNextBytesStartAfresh) {
  InputDecoder decoder;
  std::deque<Key> queue;
  decoder.feed(reinterpret_cast<const uint8_t*>("\x1b[1;"), 4, queue);
  decoder.expire(queue);
  decoder.feed(reinterpret_cast<const uint8_t*>("A"), 1, queue);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front(), Ch('A'));
}

TEST(TerminalDecoder, AnEndlessStreamOfGarbageHoldsOnlyAFewBytes) {
  // Parameter bytes without an end are dropped as they come, and the
  // decoder waits for nothing once the time runs out.
  InputDecoder decoder;
  std::deque<Key> queue;
  std::string junk = "\x1b[" + std::string(5000, ';');
  decoder.feed(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), queue);
  EXPECT_TRUE(queue.empty());
  decoder.expire(queue);
  EXPECT_FALSE(decoder.holding());
  decoder.feed(reinterpret_cast<const uint8_t*>("n"), 1, queue);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front(), Ch('n'));
}

}  // namespace
}  // namespace snm
