#include "input_decoder.h"

#include <cstring>
#include <string_view>

#include "cp437.h"
#include "keys.h"

namespace snm {

namespace {

constexpr uint8_t Esc = 0x1B;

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
    {"\x1b[23~", Extended(ScanF11)},
    {"\x1b[24~", Extended(ScanF12)},
    // rxvt's Shift-F3..Shift-F10 (its Shift-F1 and Shift-F2 are 23~ and 24~,
    // read as F11 and F12).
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
  uint8_t plain, shift, ctrl, alt;
};
constexpr ModifiedKey ModifiedKeys[] = {
    {ScanF1 + 0, ScanShiftF1 + 0, ScanCtrlF1 + 0, ScanAltF1 + 0},
    {ScanF1 + 1, ScanShiftF1 + 1, ScanCtrlF1 + 1, ScanAltF1 + 1},
    {ScanF1 + 2, ScanShiftF1 + 2, ScanCtrlF1 + 2, ScanAltF1 + 2},
    {ScanF1 + 3, ScanShiftF1 + 3, ScanCtrlF1 + 3, ScanAltF1 + 3},
    {ScanF1 + 4, ScanShiftF1 + 4, ScanCtrlF1 + 4, ScanAltF1 + 4},
    {ScanF1 + 5, ScanShiftF1 + 5, ScanCtrlF1 + 5, ScanAltF1 + 5},
    {ScanF1 + 6, ScanShiftF1 + 6, ScanCtrlF1 + 6, ScanAltF1 + 6},
    {ScanF1 + 7, ScanShiftF1 + 7, ScanCtrlF1 + 7, ScanAltF1 + 7},
    {ScanF1 + 8, ScanShiftF1 + 8, ScanCtrlF1 + 8, ScanAltF1 + 8},
    {ScanF10, ScanShiftF1 + 9, ScanCtrlF1 + 9, ScanAltF1 + 9},
    {ScanF11, 135, 137, 139},
    {ScanF12, 136, 138, 140},
    {ScanLeft, ScanLeft, 115, 155},
    {ScanRight, ScanRight, 116, 157},
    {ScanEnd, ScanEnd, 117, 159},
    {ScanPgDn, ScanPgDn, 118, 161},
    {ScanHome, ScanHome, 119, 151},
    {ScanPgUp, ScanPgUp, 132, 153},
    {ScanUp, ScanUp, 141, 152},
    {ScanDown, ScanDown, 145, 160},
    {ScanInsert, ScanInsert, 146, 162},
    {ScanDelete, ScanDelete, 147, 163},
};

Key WithModifiers(Key key, uint8_t modifiers) {
  if (!key.extended() || modifiers == 0) return key;
  for (const ModifiedKey& m : ModifiedKeys) {
    if (m.plain != key.scan) continue;
    if (modifiers & (ModAlt | ModMeta)) return Extended(m.alt);
    if (modifiers & ModCtrl) return Extended(m.ctrl);
    return Extended(m.shift);
  }
  return key;
}

// ESC followed at once by one of these is Alt and that key: the PC's scan
// codes of the keys (Alt-Q 16 .. Alt-P 25, Alt-A 30 .. Alt-L 38,
// Alt-Z 44 .. Alt-M 50, Alt-1 120 .. Alt-0 129, Alt-minus 130, Alt-= 131).
struct AltKey {
  char typed;
  uint8_t scan;
};
constexpr AltKey AltKeys[] = {
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21}, {'u', 22},
    {'i', 23}, {'o', 24}, {'p', 25}, {'a', 30}, {'s', 31}, {'d', 32}, {'f', 33},
    {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37}, {'l', 38}, {'z', 44}, {'x', 45},
    {'c', 46}, {'v', 47}, {'b', 48}, {'n', 49}, {'m', 50}, {'1', 120}, {'2', 121},
    {'3', 122}, {'4', 123}, {'5', 124}, {'6', 125}, {'7', 126}, {'8', 127},
    {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
};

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
  if (count == 2) return noMoreInput ? Drop(2) : Need();  // Alt-[ has no code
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
  if (count == 2) return noMoreInput ? Give(2, Extended(24)) : Need();  // Alt-Shift-O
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

DecodeResult DecodeAfterEscape(const uint8_t* b, size_t count, bool noMoreInput) {
  if (count == 1) return noMoreInput ? Give(1, Key{KeyEscape, 0}) : Need();
  uint8_t next = b[1];
  if (next == '[') return DecodeCsi(b, count, noMoreInput, 0);
  if (next == 'O') return DecodeSs3(b, count, noMoreInput, 0);
  if (next == Esc) {
    // rxvt sends Alt with a cursor or function key as ESC before the key's
    // sequence; any other ESC ESC is two presses of Escape.
    if (count == 2) return noMoreInput ? Give(1, Key{KeyEscape, 0}) : Need();
    if (b[2] == '[' || b[2] == 'O') {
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
  uint8_t lower = (next >= 'A' && next <= 'Z') ? static_cast<uint8_t>(next + 32) : next;
  for (const AltKey& a : AltKeys)
    if (a.typed == lower) return Give(2, Extended(a.scan));
  // Alt with any other key has no PC code; it must not arrive as an Escape
  // (which would end a test) followed by a loose character.
  return Drop(2);
}

}  // namespace

DecodeResult DecodeFirstKey(const uint8_t* b, size_t count, bool noMoreInput) {
  uint8_t first = b[0];
  if (first == Esc) return DecodeAfterEscape(b, count, noMoreInput);
  if (first >= 0x80) return DecodeUtf8(b, count, noMoreInput);
  switch (first) {
    case 0:
      return Give(1, Extended(3));  // Ctrl-@, as the PC reads it
    case 127:
      return Give(1, Key{KeyBackspace, 0});  // most terminals' Backspace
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
    DecodeResult r = DecodeFirstKey(held_ + start, heldLength_ - start, noMoreInput);
    if (r.outcome == DecodeOutcome::NeedMore) break;
    if (r.outcome == DecodeOutcome::Key) {
      queue.push_back(r.key);
      ++keys;
    }
    if (r.outcome == DecodeOutcome::StatusAnswer) ++statusAnswers_;
    start += r.length;
    droppingRest_ = r.dropRest;
  }
  std::memmove(held_, held_ + start, heldLength_ - start);
  heldLength_ -= start;
  // The held bytes wait from their own first byte: bytes that only extend
  // them do not restart the time.
  if (holding() && (!wasHolding || start > 0)) heldSinceMs_ = nowMs;
  return keys;
}

int InputDecoder::feed(const uint8_t* bytes, size_t count, std::deque<Key>& queue, int64_t nowMs) {
  int keys = 0;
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
  // A lone ESC, or two: the Escape key unless the rest of a sequence
  // follows at once. Anything else held has begun a sequence or a
  // character.
  const bool loneEscape = !droppingRest_ && heldLength_ > 0 && held_[0] == Esc &&
                          (heldLength_ == 1 || (heldLength_ == 2 && held_[1] == Esc));
  return heldSinceMs_ + (loneEscape ? EscapeTimeoutMs : SequenceTimeoutMs);
}

int InputDecoder::expire(std::deque<Key>& queue) {
  int keys = drain(true, queue, heldSinceMs_);
  droppingRest_ = false;  // what comes after a pause is typed anew
  return keys;
}

int InputDecoder::takeStatusAnswers() {
  const int answers = statusAnswers_;
  statusAnswers_ = 0;
  return answers;
}

}  // namespace snm
