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
    {"\x7f", {Ch(KeyBackspace)}},
    {"\x08", {Ch(KeyBackspace)}},
    {"\x03", {Ch(KeyCtrlC)}},
    {"\x1a", {Ch(KeyCtrlZ)}},
    {"\t", {Ch(9)}},
    {std::string(1, '\0'), {Ext(3)}},
    // UTF-8 to code page 437, or dropped where it has none.
    {"\xc3\xa9", {Ch(0x82)}},          // e acute
    {"\xc3\x87", {Ch(0x80)}},          // C cedilla
    {"\xc2\xa0", {Ch(0xff)}},          // no-break space
    {"\xe2\x96\x91", {Ch(0xb0)}},      // light shade
    {"\xe2\x82\xac", {}},              // the euro sign: no CP437 byte
    {"\xe2\x98\xba", {}},              // the smiley is byte 1: never a control key
    {"\xe2\x86\x90", {}},              // the left arrow glyph is byte 27: never an Escape
    {"\xf0\x9f\x94\xa5", {}},          // outside the Basic Multilingual Plane
    {"\xc3(", {Ch('(')}},              // a broken character drops its lead byte only
    {"\x9b", {}},                      // a lone C1 byte
    // Cursor keys, normal and application mode, with modifiers, rxvt's.
    {"\x1b[A", {Ext(ScanUp)}},
    {"\x1b[B", {Ext(ScanDown)}},
    {"\x1b[C", {Ext(ScanRight)}},
    {"\x1b[D", {Ext(ScanLeft)}},
    {"\x1bOA", {Ext(ScanUp)}},
    {"\x1bOD", {Ext(ScanLeft)}},
    {"\x1b[1;5A", {Ext(ScanUp)}},
    {"\x1b[1;2D", {Ext(ScanLeft)}},
    {"\x1b[1;8C", {Ext(ScanRight)}},
    {"\x1b[a", {Ext(ScanUp)}},
    {"\x1bOb", {Ext(ScanDown)}},
    // Home and End in every dialect.
    {"\x1b[H", {Ext(ScanHome)}},
    {"\x1bOH", {Ext(ScanHome)}},
    {"\x1b[1~", {Ext(ScanHome)}},
    {"\x1b[7~", {Ext(ScanHome)}},
    {"\x1b[7$", {Ext(ScanHome)}},
    {"\x1b[7^", {Ext(ScanHome)}},
    {"\x1b[1;5H", {Ext(ScanHome)}},
    {"\x1b[F", {Ext(ScanEnd)}},
    {"\x1bOF", {Ext(ScanEnd)}},
    {"\x1b[4~", {Ext(ScanEnd)}},
    {"\x1b[8~", {Ext(ScanEnd)}},
    {"\x1b[8@", {Ext(ScanEnd)}},
    // The editing keys.
    {"\x1b[2~", {Ext(ScanInsert)}},
    {"\x1b[3~", {Ext(ScanDelete)}},
    {"\x1b[3;2~", {Ext(ScanDelete)}},
    {"\x1b[5~", {Ext(ScanPgUp)}},
    {"\x1b[5;5~", {Ext(ScanPgUp)}},
    {"\x1b[6~", {Ext(ScanPgDn)}},
    {"\x1b[6^", {Ext(ScanPgDn)}},
    // Function keys: xterm, modified xterm, rxvt, the Linux console.
    {"\x1bOP", {Ext(59)}},
    {"\x1bOS", {Ext(62)}},
    {"\x1b[1;2P", {Ext(59)}},
    {"\x1bO2Q", {Ext(60)}},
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
    {"\x1b[24;5~", {Ext(134)}},
    {"\x1b[28~", {Ext(63)}},  // rxvt's Shift-F5
    // Shift-Tab and keypad 5.
    {"\x1b[Z", {Ext(ScanShiftTab)}},
    {"\x1b[E", {Ext(ScanCenter)}},
    {"\x1b[G", {Ext(ScanCenter)}},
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
    // rxvt's Alt with a cursor key: ESC before the key's sequence.
    {"\x1b\x1b[A", {Ext(ScanUp)}},
    {"\x1b\x1bOP", {Ext(59)}},
    // Unknown sequences are dropped whole, never delivered in pieces.
    {"\x1b[99~", {}},
    {"\x1b[?1;2c", {}},
    {"\x1b[200~", {}},
    {"\x1b[1;5X", {}},
    {"\x1b[2;5A", {}},
    {"\x1bOX", {}},
    {"\x1b[[Z", {}},
    {"\x1b,", {}},  // Alt with a key the PC gives no code
    {"\x1b\r", {}},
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
      // ESC O alone is Alt-Shift-O; a sequence cut short is dropped whole.
      {{"\x1bO"}, true, {Ext(24)}, false},
      {{"\x1b["}, true, {}, false},
      {{"\x1b[1;"}, false, {}, true},
      {{"\x1b[1;"}, true, {}, false},
      // A character split across reads waits for its last byte.
      {{"\xe2\x96"}, false, {}, true},
      {{"\xe2\x96", "\x91"}, false, {Ch(0xb0)}, false},
      {{"\xe2\x96"}, true, {}, false},
      // Keys before a held ESC are delivered at once.
      {{"ab\x1b"}, false, {Ch('a'), Ch('b')}, true},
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
