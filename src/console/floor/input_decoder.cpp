#include "input_decoder.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "cp437.h"
#include "keys.h"

namespace snm {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Del = 0x7F;

constexpr Key Extended(uint8_t scan) { return Key{0, scan}; }

// Modifier bits as xterm counts them in a sequence's modifier parameter,
// which is the mask plus one (CSI 1;5A is Ctrl-Up).
constexpr uint8_t ModShift = 1;
constexpr uint8_t ModAlt = 2;
constexpr uint8_t ModCtrl = 4;
constexpr uint8_t ModMeta = 8;  // taken for Alt

struct SequenceKey {
  std::string_view bytes;
  Key key;
  uint8_t modifiers = 0;  // held by the sequence itself (rxvt's)
};

// The escape sequences in their plain form. Modifiers are taken off before a
// sequence is looked up (CSI 1;5A is looked up as CSI A, CSI 5;2~ as CSI 5~,
// rxvt's CSI 5^, CSI 5$ and CSI 5@ as CSI 5~, SS3 2P as SS3 P) and applied
// to the key found (ModifiedKeys).
constexpr SequenceKey SequenceKeys[] = {
    // Cursor keys: xterm normal and application mode; rxvt sends the
    // lower-case finals for Shift (CSI) and Ctrl (SS3).
    {"\x1b[A", Extended(ScanUp)},
    {"\x1b[B", Extended(ScanDown)},
    {"\x1b[C", Extended(ScanRight)},
    {"\x1b[D", Extended(ScanLeft)},
    {"\x1bOA", Extended(ScanUp)},
    {"\x1bOB", Extended(ScanDown)},
    {"\x1bOC", Extended(ScanRight)},
    {"\x1bOD", Extended(ScanLeft)},
    {"\x1b[a", Extended(ScanUp), ModShift},
    {"\x1b[b", Extended(ScanDown), ModShift},
    {"\x1b[c", Extended(ScanRight), ModShift},
    {"\x1b[d", Extended(ScanLeft), ModShift},
    {"\x1bOa", Extended(ScanUp), ModCtrl},
    {"\x1bOb", Extended(ScanDown), ModCtrl},
    {"\x1bOc", Extended(ScanRight), ModCtrl},
    {"\x1bOd", Extended(ScanLeft), ModCtrl},
    // Home and End: xterm, VT220 (Find, Select), Linux console, screen and
    // tmux (1~, 4~), rxvt (7~, 8~).
    {"\x1b[H", Extended(ScanHome)},
    {"\x1b[F", Extended(ScanEnd)},
    {"\x1bOH", Extended(ScanHome)},
    {"\x1bOF", Extended(ScanEnd)},
    {"\x1b[1~", Extended(ScanHome)},
    {"\x1b[4~", Extended(ScanEnd)},
    {"\x1b[7~", Extended(ScanHome)},
    {"\x1b[8~", Extended(ScanEnd)},
    // The editing keys.
    {"\x1b[2~", Extended(ScanInsert)},
    {"\x1b[3~", Extended(ScanDelete)},
    {"\x1b[5~", Extended(ScanPgUp)},
    {"\x1b[6~", Extended(ScanPgDn)},
    // Keypad 5 without Num Lock.
    {"\x1b[E", Extended(ScanCenter)},
    {"\x1b[G", Extended(ScanCenter)},
    {"\x1bOE", Extended(ScanCenter)},
    // Shift-Tab.
    {"\x1b[Z", Extended(ScanShiftTab)},
    // F1..F4: xterm and tmux (SS3), xterm with modifiers (CSI 1;m P), rxvt
    // (11~..14~), the Linux console (CSI [ A..D).
    {"\x1bOP", Extended(ScanF1)},
    {"\x1bOQ", Extended(ScanF1 + 1)},
    {"\x1bOR", Extended(ScanF1 + 2)},
    {"\x1bOS", Extended(ScanF1 + 3)},
    {"\x1b[P", Extended(ScanF1)},
    {"\x1b[Q", Extended(ScanF1 + 1)},
    {"\x1b[R", Extended(ScanF1 + 2)},
    {"\x1b[S", Extended(ScanF1 + 3)},
    {"\x1b[11~", Extended(ScanF1)},
    {"\x1b[12~", Extended(ScanF1 + 1)},
    {"\x1b[13~", Extended(ScanF1 + 2)},
    {"\x1b[14~", Extended(ScanF1 + 3)},
    {"\x1b[[A", Extended(ScanF1)},
    {"\x1b[[B", Extended(ScanF1 + 1)},
    {"\x1b[[C", Extended(ScanF1 + 2)},
    {"\x1b[[D", Extended(ScanF1 + 3)},
    // F5..F12 (VT220 numbering: 16~ and 22~ are not used).
    {"\x1b[[E", Extended(ScanF1 + 4)},
    {"\x1b[15~", Extended(ScanF1 + 4)},
    {"\x1b[17~", Extended(ScanF1 + 5)},
    {"\x1b[18~", Extended(ScanF1 + 6)},
    {"\x1b[19~", Extended(ScanF1 + 7)},
    {"\x1b[20~", Extended(ScanF1 + 8)},
    {"\x1b[21~", Extended(ScanF10)},
    // F11 and F12 as xterm and most terminals send them. rxvt sends the same
    // two sequences for Shift-F1 and Shift-F2: the clash is real, no byte
    // tells the two apart, and xterm's meaning is the one kept.
    {"\x1b[23~", Extended(ScanF11)},
    {"\x1b[24~", Extended(ScanF12)},
    // rxvt's Shift-F3..Shift-F10.
    {"\x1b[25~", Extended(ScanF1 + 2), ModShift},
    {"\x1b[26~", Extended(ScanF1 + 3), ModShift},
    {"\x1b[28~", Extended(ScanF1 + 4), ModShift},
    {"\x1b[29~", Extended(ScanF1 + 5), ModShift},
    {"\x1b[31~", Extended(ScanF1 + 6), ModShift},
    {"\x1b[32~", Extended(ScanF1 + 7), ModShift},
    {"\x1b[33~", Extended(ScanF1 + 8), ModShift},
    {"\x1b[34~", Extended(ScanF10), ModShift},
    // The keypad in application mode, should a terminal be left in it.
    {"\x1bOM", Key{KeyEnter, 0}},
    {"\x1bOj", Key{'*', 0}},
    {"\x1bOk", Key{'+', 0}},
    {"\x1bOm", Key{'-', 0}},
    {"\x1bOn", Key{'.', 0}},
    {"\x1bOo", Key{'/', 0}},
    {"\x1bOp", Key{'0', 0}},
    {"\x1bOq", Key{'1', 0}},
    {"\x1bOr", Key{'2', 0}},
    {"\x1bOs", Key{'3', 0}},
    {"\x1bOt", Key{'4', 0}},
    {"\x1bOu", Key{'5', 0}},
    {"\x1bOv", Key{'6', 0}},
    {"\x1bOw", Key{'7', 0}},
    {"\x1bOx", Key{'8', 0}},
    {"\x1bOy", Key{'9', 0}},
};

// The PC's codes of the keys whose code changes with Shift, Ctrl or Alt.
// When several are held, Alt counts before Ctrl and Ctrl before Shift, as
// the PC's keyboard handler looks at them; Shift with a cursor or editing
// key gives the plain code. Any other key keeps its code whatever is held.
struct ModifiedKey {
  uint8_t plain;
  Key shift, ctrl, alt;
};
constexpr ModifiedKey ModifiedKeys[] = {
    {ScanF1 + 0, Extended(ScanShiftF1 + 0), Extended(ScanCtrlF1 + 0), Extended(ScanAltF1 + 0)},
    {ScanF1 + 1, Extended(ScanShiftF1 + 1), Extended(ScanCtrlF1 + 1), Extended(ScanAltF1 + 1)},
    {ScanF1 + 2, Extended(ScanShiftF1 + 2), Extended(ScanCtrlF1 + 2), Extended(ScanAltF1 + 2)},
    {ScanF1 + 3, Extended(ScanShiftF1 + 3), Extended(ScanCtrlF1 + 3), Extended(ScanAltF1 + 3)},
    {ScanF1 + 4, Extended(ScanShiftF1 + 4), Extended(ScanCtrlF1 + 4), Extended(ScanAltF1 + 4)},
    {ScanF1 + 5, Extended(ScanShiftF1 + 5), Extended(ScanCtrlF1 + 5), Extended(ScanAltF1 + 5)},
    {ScanF1 + 6, Extended(ScanShiftF1 + 6), Extended(ScanCtrlF1 + 6), Extended(ScanAltF1 + 6)},
    {ScanF1 + 7, Extended(ScanShiftF1 + 7), Extended(ScanCtrlF1 + 7), Extended(ScanAltF1 + 7)},
    {ScanF1 + 8, Extended(ScanShiftF1 + 8), Extended(ScanCtrlF1 + 8), Extended(ScanAltF1 + 8)},
    {ScanF10, Extended(ScanShiftF1 + 9), Extended(ScanCtrlF1 + 9), Extended(ScanAltF1 + 9)},
    {ScanF11, Extended(135), Extended(137), Extended(139)},
    {ScanF12, Extended(136), Extended(138), Extended(140)},
    {ScanLeft, Extended(ScanLeft), Extended(115), Extended(155)},
    {ScanRight, Extended(ScanRight), Extended(116), Extended(157)},
    {ScanEnd, Extended(ScanEnd), Extended(117), Extended(159)},
    {ScanPgDn, Extended(ScanPgDn), Extended(118), Extended(161)},
    {ScanHome, Extended(ScanHome), Extended(119), Extended(151)},
    {ScanPgUp, Extended(ScanPgUp), Extended(132), Extended(153)},
    {ScanUp, Extended(ScanUp), Extended(141), Extended(152)},
    {ScanDown, Extended(ScanDown), Extended(145), Extended(160)},
    {ScanInsert, Extended(ScanInsert), Extended(146), Extended(162)},
    {ScanDelete, Extended(ScanDelete), Extended(147), Extended(163)},
    // Keypad 5 without Num Lock: Shift gives the digit, as Shift turns the
    // keypad's digits on; Alt keeps the plain code.
    {ScanCenter, Key{'5', 0}, Extended(ScanCtrlCenter), Extended(ScanCenter)},
};

Key WithModifiers(Key key, uint8_t modifiers) {
  if (!key.extended() || modifiers == 0) return key;
  for (const ModifiedKey& m : ModifiedKeys) {
    if (m.plain != key.scan) continue;
    if (modifiers & (ModAlt | ModMeta)) return m.alt;
    if (modifiers & ModCtrl) return m.ctrl;
    return m.shift;
  }
  return key;
}

// ESC followed at once by one of these is Alt and that key: the PC's codes
// of the keys on the US layout (Alt-Q 16 .. Alt-P 25, Alt-A 30 .. Alt-L 38,
// Alt-Z 44 .. Alt-M 50, Alt-1 120 .. Alt-0 129, Alt-minus 130, Alt-= 131,
// and the punctuation keys' own). On the PC Shift changes nothing under
// Alt, so a shifted character gives the code of its key, as a capital
// letter does: ESC ! is Alt-1, ESC { is Alt-[.
//
// Not here: ESC ESC, which is Alt-Esc (0, 1 on the PC) on a terminal that
// sends Alt as ESC. It stays two presses of Escape: tmux holds a lone ESC
// for up to half a second, so two quick presses of Escape reach the program
// as ESC ESC, and a player who presses Escape twice to abort must abort.
struct AltKey {
  char typed;
  Key key;
};
constexpr AltKey AltKeys[] = {
    // The letters (a capital is looked up as its small letter).
    {'q', Extended(16)}, {'w', Extended(17)}, {'e', Extended(18)}, {'r', Extended(19)}, {'t', Extended(20)},
    {'y', Extended(21)}, {'u', Extended(22)}, {'i', Extended(23)}, {'o', Extended(24)}, {'p', Extended(25)},
    {'a', Extended(30)}, {'s', Extended(31)}, {'d', Extended(32)}, {'f', Extended(33)}, {'g', Extended(34)},
    {'h', Extended(35)}, {'j', Extended(36)}, {'k', Extended(37)}, {'l', Extended(38)},
    {'z', Extended(44)}, {'x', Extended(45)}, {'c', Extended(46)}, {'v', Extended(47)}, {'b', Extended(48)},
    {'n', Extended(49)}, {'m', Extended(50)},
    // The digit row, and its shifted characters.
    {'1', Extended(ScanAlt1 + 0)}, {'2', Extended(ScanAlt1 + 1)}, {'3', Extended(ScanAlt1 + 2)},
    {'4', Extended(ScanAlt1 + 3)}, {'5', Extended(ScanAlt1 + 4)}, {'6', Extended(ScanAlt1 + 5)},
    {'7', Extended(ScanAlt1 + 6)}, {'8', Extended(ScanAlt1 + 7)}, {'9', Extended(ScanAlt1 + 8)},
    {'0', Extended(ScanAlt1 + 9)}, {'-', Extended(130)}, {'=', Extended(131)},
    {'!', Extended(ScanAlt1 + 0)}, {'@', Extended(ScanAlt1 + 1)}, {'#', Extended(ScanAlt1 + 2)},
    {'$', Extended(ScanAlt1 + 3)}, {'%', Extended(ScanAlt1 + 4)}, {'^', Extended(ScanAlt1 + 5)},
    {'&', Extended(ScanAlt1 + 6)}, {'*', Extended(ScanAlt1 + 7)}, {'(', Extended(ScanAlt1 + 8)},
    {')', Extended(ScanAlt1 + 9)}, {'_', Extended(130)}, {'+', Extended(131)},
    // The punctuation keys, and their shifted characters. ESC [ and ESC O
    // begin sequences and ESC P the answer to the cursor shape query: they
    // are Alt-[, Alt-O and Alt-P only when nothing follows in time.
    {'[', Extended(26)}, {']', Extended(27)}, {';', Extended(39)}, {'\'', Extended(40)}, {'`', Extended(41)},
    {'\\', Extended(43)}, {',', Extended(51)}, {'.', Extended(52)}, {'/', Extended(53)},
    {'{', Extended(26)}, {'}', Extended(27)}, {':', Extended(39)}, {'"', Extended(40)}, {'~', Extended(41)},
    {'|', Extended(43)}, {'<', Extended(51)}, {'>', Extended(52)}, {'?', Extended(53)},
    // The keys that send a control character: Enter, Tab, and Backspace
    // (whichever of DEL and BS the terminal sends for it, Ctrl-Backspace's
    // too: Alt counts first). Alt-Space is a space on the PC.
    {'\r', Extended(28)}, {'\t', Extended(165)}, {'\x7f', Extended(14)}, {'\b', Extended(14)},
    {' ', Key{' ', 0}},
};

// The key of ESC and that byte; none when the PC gives Alt with that key no
// code.
std::optional<Key> AltKeyOf(uint8_t typed) {
  const uint8_t lower = (typed >= 'A' && typed <= 'Z') ? static_cast<uint8_t>(typed + 32) : typed;
  for (const AltKey& a : AltKeys)
    if (static_cast<uint8_t>(a.typed) == lower) return a.key;
  return std::nullopt;
}

// Longer than any key a terminal sends; a would-be sequence that reaches it
// is dropped.
constexpr size_t MaxSequenceLength = 32;

DecodeResult Need() { return DecodeResult{DecodeOutcome::NeedMore, 0, {}, false}; }
DecodeResult Drop(size_t length) { return DecodeResult{DecodeOutcome::Dropped, length, {}, false}; }
DecodeResult DropWithRest(size_t length) { return DecodeResult{DecodeOutcome::Dropped, length, {}, true}; }
DecodeResult Give(size_t length, Key key) { return DecodeResult{DecodeOutcome::Key, length, key, false}; }
DecodeResult Answer(size_t length) { return DecodeResult{DecodeOutcome::StatusAnswer, length, {}, false}; }

DecodeResult LookUp(std::string_view plain, size_t length, uint8_t modifiers) {
  for (const SequenceKey& s : SequenceKeys)
    if (s.bytes == plain) return Give(length, WithModifiers(s.key, s.modifiers | modifiers));
  return Drop(length);
}

// The modifier mask of a parameter that holds the mask plus one, as in
// CSI 1;5A; none when it is empty or no number.
uint8_t ModifiersOf(std::string_view parameter) {
  if (parameter.empty() || parameter.size() > 3 ||
      parameter.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  int value = 0;
  for (char c : parameter) value = value * 10 + (c - '0');
  return value >= 1 ? static_cast<uint8_t>((value - 1) & 15) : 0;
}

bool IsParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Pre: bytes begin with ESC [. A sequence is ESC [, parameter bytes,
// intermediate bytes and one final byte; rxvt's modified editing keys end in
// $ (which is otherwise an intermediate byte) right after the parameters.
// extraModifiers: held by what came before (rxvt's ESC for Alt).
DecodeResult DecodeCsi(const uint8_t* b, size_t count, bool noMoreInput, uint8_t extraModifiers) {
  if (count == 2) return noMoreInput ? Give(2, *AltKeyOf('[')) : Need();
  if (b[2] == '[') {
    // The Linux console's F1..F5: ESC [ [ and one letter.
    if (count == 3) return noMoreInput ? Drop(3) : Need();
    if (!IsFinalByte(b[3])) return Drop(3);
    char plain[] = {'\x1b', '[', '[', static_cast<char>(b[3])};
    return LookUp(std::string_view(plain, 4), 4, extraModifiers);
  }
  size_t i = 2;
  while (i < count && IsParameterByte(b[i])) ++i;
  size_t parametersEnd = i;
  bool rxvtDollar = i < count && b[i] == '$' && parametersEnd > 2;
  if (!rxvtDollar)
    while (i < count && IsIntermediateByte(b[i])) ++i;
  if (i >= MaxSequenceLength) return DropWithRest(i);
  if (i == count) return noMoreInput ? Drop(count) : Need();
  uint8_t final = b[i];
  size_t length = i + 1;
  if (!rxvtDollar && !IsFinalByte(final)) return Drop(i);  // broken off: that byte starts anew
  if (i != parametersEnd && !rxvtDollar) return Drop(length);  // intermediates: not a key

  // The first parameter is the key number (for ~) or 1 (for a letter with
  // modifiers); the second is the modifier mask plus one.
  std::string_view parameters(reinterpret_cast<const char*>(b + 2), parametersEnd - 2);
  // "All is well" (0) or "not well" (3): the answer to the status query,
  // whichever the terminal's state.
  if (final == 'n' && (parameters == "0" || parameters == "3")) return Answer(length);
  const size_t semicolon = parameters.find(';');
  std::string_view number = parameters.substr(0, semicolon);
  if (number.find_first_not_of("0123456789") != std::string_view::npos) return Drop(length);
  uint8_t modifiers = extraModifiers;
  if (semicolon != std::string_view::npos) {
    std::string_view rest = parameters.substr(semicolon + 1);
    modifiers |= ModifiersOf(rest.substr(0, rest.find(';')));
  }
  char plain[8] = {'\x1b', '['};
  size_t n = 2;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (number.empty() || number.size() > 2) return Drop(length);
    for (char c : number) plain[n++] = c;
    plain[n++] = '~';
    // rxvt's modifiers are in the final byte.
    if (final == '$') modifiers |= ModShift;
    if (final == '^') modifiers |= ModCtrl;
    if (final == '@') modifiers |= ModCtrl | ModShift;
  } else {
    if (!parameters.empty() && number != "1") return Drop(length);
    plain[n++] = static_cast<char>(final);
  }
  return LookUp(std::string_view(plain, n), length, modifiers);
}

// Pre: bytes begin with ESC O. SS3, optional modifier digits (the mask plus
// one, as xterm once sent them), one final byte.
DecodeResult DecodeSs3(const uint8_t* b, size_t count, bool noMoreInput, uint8_t extraModifiers) {
  if (count == 2) return noMoreInput ? Give(2, *AltKeyOf('O')) : Need();
  size_t i = 2;
  while (i < count && IsParameterByte(b[i])) ++i;
  if (i >= MaxSequenceLength) return DropWithRest(i);
  if (i == count) return noMoreInput ? Drop(count) : Need();
  if (!IsFinalByte(b[i])) return Drop(i);
  std::string_view parameters(reinterpret_cast<const char*>(b + 2), i - 2);
  const uint8_t modifiers = extraModifiers | ModifiersOf(parameters.substr(parameters.rfind(';') + 1));
  char plain[] = {'\x1b', 'O', static_cast<char>(b[i])};
  return LookUp(std::string_view(plain, 3), i + 1, modifiers);
}

// Pre: bytes[0] is a UTF-8 lead byte or a stray byte of 128 or more.
DecodeResult DecodeUtf8(const uint8_t* b, size_t count, bool noMoreInput) {
  uint8_t lead = b[0];
  size_t length;
  char32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
  } else {
    return Drop(1);  // a stray continuation byte, or no lead byte of UTF-8
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == count) return noMoreInput ? Drop(count) : Need();
    uint8_t next = b[i];
    // The second byte's range also rules out overlong forms, surrogates and
    // values past U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    if (i == 1 && lead == 0xE0) low = 0xA0;
    if (i == 1 && lead == 0xED) high = 0x9F;
    if (i == 1 && lead == 0xF0) low = 0x90;
    if (i == 1 && lead == 0xF4) high = 0x8F;
    if (next < low || next > high) return Drop(i);
    c = (c << 6) | (next & 0x3F);
  }
  int byte = UnicodeToCp437(c);
  if (byte < 0) return Give(length, Extended(ScanForeignCharacter));
  return Give(length, Key{static_cast<uint8_t>(byte), 0});
}

// The answer to the cursor shape query (DECRQSS) is ESC P (or the 8-bit
// DCS, 0x90), a flag of 1 or 0, $ r, the setting, and the string
// terminator ESC \ (or 0x9C). For the cursor shape the setting is its number
// and " q" (ESC P 1 $ r 2 SP q ESC \ for a steady block); a terminal that
// refuses the query sends no setting. xterm's flag is 1 for a setting it
// knows, DEC's terminals count the other way round, so the flag is not
// read. No key sends more than ESC P (Alt-Shift-P): ESC P and anything but
// the flag and $ is Alt-P, and what follows is typed anew. From the $ on it
// is an answer, taken whole or dropped whole: a byte that no such answer
// holds drops it with the rest of it (up to a terminator, or a pause),
// and one cut short by time is dropped too.
bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr uint8_t Dcs8 = 0x90;
constexpr uint8_t St8 = 0x9C;
// The most digits of a setting's number that are read as one.
constexpr size_t MaxSettingDigits = 2;

DecodeResult DropAnswer(size_t length) {
  DecodeResult r = Drop(length);
  r.dropAnswer = true;
  return r;
}

DecodeResult DecodeDcs(const uint8_t* b, size_t count, bool noMoreInput, size_t introducer) {
  const bool sevenBit = introducer == 2;
  const DecodeResult notAnswer = sevenBit ? Give(2, *AltKeyOf('P')) : DropAnswer(1);
  if (count == introducer) return noMoreInput ? notAnswer : Need();
  if (b[introducer] != '0' && b[introducer] != '1') return notAnswer;
  if (count == introducer + 1) return noMoreInput ? notAnswer : Need();
  if (b[introducer + 1] != '$') return notAnswer;
  // An answer from here on.
  const auto cut = [&] {
    if (!noMoreInput) return Need();
    DecodeResult r = Drop(count);
    r.cutAnswer = true;
    return r;
  };
  size_t i = introducer + 2;
  if (i == count) return cut();
  if (b[i] != 'r') return DropAnswer(i);
  ++i;
  const size_t digitsStart = i;
  while (i < count && i - digitsStart < MaxSettingDigits && IsDigit(b[i])) ++i;
  if (i == count) return cut();
  const size_t digitsEnd = i;
  bool shapeSetting = false;
  if (b[i] == ' ') {
    if (++i == count) return cut();
    if (b[i] != 'q') return DropAnswer(i);
    if (++i == count) return cut();
    shapeSetting = true;
  } else if (digitsEnd != digitsStart) {
    return DropAnswer(i);  // another setting (0m), or a number too long
  }
  size_t length;
  if (b[i] == St8) {
    length = i + 1;
  } else if (b[i] == Esc) {
    if (i + 1 == count) return cut();
    if (b[i + 1] != '\\') return DropAnswer(i);
    length = i + 2;
  } else {
    return DropAnswer(i);
  }
  int shape = NoCursorShape;
  if (shapeSetting) {
    if (digitsEnd == digitsStart) {
      shape = 1;  // no number: the default, a blinking block
    } else if (digitsEnd - digitsStart == 1 && b[digitsStart] <= '6') {
      shape = b[digitsStart] - '0';
    }
  }
  DecodeResult answer{DecodeOutcome::CursorShapeAnswer, length, {}, false};
  answer.cursorShape = shape;
  return answer;
}

DecodeResult DecodeAfterEscape(const uint8_t* b, size_t count, bool noMoreInput) {
  if (count == 1) return noMoreInput ? Give(1, Key{KeyEscape, 0}) : Need();
  uint8_t next = b[1];
  if (next == '[') return DecodeCsi(b, count, noMoreInput, 0);
  if (next == 'O') return DecodeSs3(b, count, noMoreInput, 0);
  if (next == 'P') return DecodeDcs(b, count, noMoreInput, 2);
  if (next == Esc) {
    // rxvt sends Alt with a cursor or function key as ESC before the key's
    // sequence; any other ESC ESC is two presses of Escape (see AltKeys).
    if (count == 2) return noMoreInput ? Give(1, Key{KeyEscape, 0}) : Need();
    if (b[2] == '[' || b[2] == 'O') {
      // ESC ESC [ and nothing more in time: Escape, then Alt-[.
      if (count == 3 && noMoreInput) return Give(1, Key{KeyEscape, 0});
      DecodeResult inner = b[2] == '[' ? DecodeCsi(b + 1, count - 1, noMoreInput, ModAlt)
                                       : DecodeSs3(b + 1, count - 1, noMoreInput, ModAlt);
      if (inner.outcome == DecodeOutcome::NeedMore) return inner;
      // The status answer behind a held ESC (the player pressed Escape just
      // before the terminal answered): the Escape key, then the answer.
      if (inner.outcome == DecodeOutcome::StatusAnswer) return Give(1, Key{KeyEscape, 0});
      inner.length += 1;
      return inner;
    }
    return Give(1, Key{KeyEscape, 0});
  }
  if (next >= 0x80) {
    // Alt with a non-ASCII character: no PC key; dropped with its character.
    DecodeResult inner = DecodeUtf8(b + 1, count - 1, noMoreInput);
    if (inner.outcome == DecodeOutcome::NeedMore) return inner;
    return Drop(inner.length + 1);
  }
  if (const std::optional<Key> alt = AltKeyOf(next)) return Give(2, *alt);
  // Alt with any other key has no PC code; it must not arrive as an Escape
  // (which would end a test) followed by a loose character.
  return Drop(2);
}

}  // namespace

uint8_t BackspaceByteOf(int eraseCharacter) {
  return eraseCharacter == Del || eraseCharacter == KeyBackspace ? static_cast<uint8_t>(eraseCharacter)
                                                                : DefaultBackspaceByte;
}

DecodeResult DecodeFirstKey(const uint8_t* b, size_t count, bool noMoreInput, uint8_t backspaceByte) {
  uint8_t first = b[0];
  if (first == Esc) return DecodeAfterEscape(b, count, noMoreInput);
  if (first == Dcs8) return DecodeDcs(b, count, noMoreInput, 1);  // never a key
  if (first >= 0x80) return DecodeUtf8(b, count, noMoreInput);
  switch (first) {
    case 0:
      return Give(1, Extended(3));  // Ctrl-@, as the PC reads it
    case Del:
    case KeyBackspace:
      // The terminal's Backspace, and the other of the two bytes, which
      // xterm and VTE terminals send for Ctrl-Backspace (and for Ctrl-H,
      // whose byte is the same).
      return Give(1, Key{first == backspaceByte ? KeyBackspace : KeyCtrlBackspace, 0});
    default:
      return Give(1, Key{first, 0});
  }
}

int InputDecoder::drain(bool noMoreInput, std::deque<Key>& queue, int64_t nowMs) {
  // Held before the bytes just added; feed adds them first.
  const bool wasHolding = droppingRest_ || heldLength_ > newBytes_;
  newBytes_ = 0;
  int keys = 0;
  size_t start = 0;
  while (start < heldLength_) {
    if (droppingAnswer_) {
      const uint8_t b = held_[start];
      if (b == St8) {
        ++start;
        droppingAnswer_ = false;
        continue;
      }
      if (b != Esc) {
        ++start;
        continue;
      }
      if (start + 1 == heldLength_) break;  // its next byte tells
      if (held_[start + 1] == '\\') {
        start += 2;
        droppingAnswer_ = false;
        continue;
      }
      // A status answer among the dropped bytes is still an answer.
      if (start + 3 < heldLength_ && held_[start + 1] == '[' && (held_[start + 2] == '0' || held_[start + 2] == '3') &&
          held_[start + 3] == 'n') {
        ++statusAnswers_;
        start += 4;
        continue;
      }
      ++start;
      continue;
    }
    if (droppingRest_) {
      uint8_t b = held_[start];
      if (b >= 0x20 && b <= 0x3F) {
        ++start;  // more parameters and intermediates of the cut sequence
        continue;
      }
      if (b >= 0x40 && b <= 0x7E) ++start;  // its final byte
      droppingRest_ = false;
      continue;
    }
    DecodeResult r = DecodeFirstKey(held_ + start, heldLength_ - start, noMoreInput, backspaceByte_);
    if (r.outcome == DecodeOutcome::NeedMore) break;
    if (r.outcome == DecodeOutcome::Key) {
      queue.push_back(r.key);
      ++keys;
    }
    if (r.outcome == DecodeOutcome::StatusAnswer) ++statusAnswers_;
    if (r.outcome == DecodeOutcome::CursorShapeAnswer && r.cursorShape != NoCursorShape)
      reportedCursorShape_ = r.cursorShape;
    start += r.length;
    droppingRest_ = r.dropRest;
    droppingAnswer_ = r.dropAnswer;
    if (r.cutAnswer) answerCut_ = true;
  }
  std::memmove(held_, held_ + start, heldLength_ - start);
  heldLength_ -= start;
  // The held bytes wait from their own first byte: bytes that only extend
  // them do not restart the time.
  if (holding() && (!wasHolding || start > 0)) heldSinceMs_ = nowMs;
  return keys;
}

size_t InputDecoder::CutAnswerTail(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count && (IsDigit(bytes[i]) || bytes[i] == '$' || bytes[i] == 'r' || bytes[i] == ' ' || bytes[i] == 'q'))
    ++i;
  if (i < count && bytes[i] == St8) return i + 1;
  if (i + 1 < count && bytes[i] == Esc && bytes[i + 1] == '\\') return i + 2;
  return 0;
}

bool InputDecoder::holdingAnswer() const {
  if (heldLength_ == 0) return false;
  if (held_[0] == Dcs8) return true;
  return heldLength_ >= 4 && held_[0] == Esc && held_[1] == 'P' && held_[3] == '$';
}

int InputDecoder::feed(const uint8_t* bytes, size_t count, std::deque<Key>& queue, int64_t nowMs) {
  int keys = 0;
  // A terminal sends its answer at once: bytes that come after a pause are
  // no part of it. The answer begun is dropped (cut short), the one being
  // dropped ends, and the new bytes are read anew.
  if ((droppingAnswer_ || holdingAnswer()) && nowMs - lastFeedMs_ >= AnswerPauseMs) keys += expire(queue);
  lastFeedMs_ = nowMs;
  // The tail of an answer cut short by time, at the start of the next read,
  // is that answer's and no keys; anything else in that read is typed anew.
  if (answerCut_) {
    answerCut_ = false;
    const size_t tail = heldLength_ == 0 ? CutAnswerTail(bytes, count) : 0;
    bytes += tail;
    count -= tail;
  }
  while (count > 0) {
    // After a drain at most a partial key (shorter than MaxSequenceLength)
    // is held, so there is always room.
    size_t room = HeldCapacity - heldLength_;
    size_t take = count < room ? count : room;
    std::memcpy(held_ + heldLength_, bytes, take);
    heldLength_ += take;
    newBytes_ = take;
    bytes += take;
    count -= take;
    keys += drain(false, queue, nowMs);
  }
  return keys;
}

int64_t InputDecoder::settleAtMs() const {
  if (droppingAnswer_) return lastFeedMs_ + AnswerPauseMs;
  // A lone ESC, or two: the Escape key unless the rest of a sequence
  // follows at once. Anything else held has begun a sequence or a
  // character.
  const bool loneEscape = !droppingRest_ && heldLength_ > 0 && held_[0] == Esc &&
                          (heldLength_ == 1 || (heldLength_ == 2 && held_[1] == Esc));
  if (loneEscape) return heldSinceMs_ + EscapeTimeoutMs;
  // An introducer alone: ESC [, ESC O, ESC P, or ESC ESC [ and ESC ESC O.
  const auto isIntroducer = [](uint8_t b) { return b == '[' || b == 'O' || b == 'P'; };
  const bool introducer = !droppingRest_ && heldLength_ >= 2 && held_[0] == Esc &&
                          ((heldLength_ == 2 && isIntroducer(held_[1])) ||
                           (heldLength_ == 3 && held_[1] == Esc && held_[2] != 'P' && isIntroducer(held_[2])));
  return heldSinceMs_ + (introducer ? IntroducerTimeoutMs : SequenceTimeoutMs);
}

int InputDecoder::expire(std::deque<Key>& queue) {
  if (droppingAnswer_) {
    // The answer gone wrong ends here; a byte held was its last (an ESC).
    droppingAnswer_ = false;
    heldLength_ = 0;
    return 0;
  }
  int keys = drain(true, queue, heldSinceMs_);
  droppingRest_ = false;  // what comes after a pause is typed anew
  if (droppingAnswer_) {
    // The settling itself found an answer gone wrong (an 8-bit DCS alone,
    // say): the pause ends it too, with an ESC held as its last byte.
    droppingAnswer_ = false;
    heldLength_ = 0;
  }
  return keys;
}

int InputDecoder::takeStatusAnswers() {
  const int answers = statusAnswers_;
  statusAnswers_ = 0;
  return answers;
}

int InputDecoder::takeReportedCursorShape() {
  const int shape = reportedCursorShape_;
  reportedCursorShape_ = NoCursorShape;
  return shape;
}

}  // namespace snm
