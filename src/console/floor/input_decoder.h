// Turns the bytes a terminal sends into PC keys: printable bytes as they are,
// UTF-8 to its code page 437 byte, the escape sequences of xterm, VT220, rxvt
// and the Linux console to the two characters 0 and the PC scan code.
//
// The decoder is pure: it does no input or output and reads no clock. The
// caller feeds it what it read with the time it was read, takes the whole
// keys, and when bytes are held (a lone ESC, a sequence cut short) and
// nothing more has arrived by settleAtMs() it calls expire(), which settles
// them. The terminal's answers to the status query and to the cursor shape
// query are taken out wherever they arrive and never join a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "keys.h"

namespace snm {

// How long a lone ESC waits, from its own arrival, for more bytes before it
// counts as the Escape key alone: a terminal sends a key's sequence in one
// piece, so more time would only slow the Escape key.
constexpr int EscapeTimeoutMs = 25;
// A sequence's introducer alone (ESC [, ESC O, ESC P, and rxvt's ESC ESC [
// and ESC ESC O) waits as long: these are also Alt-[, Alt-Shift-O and
// Alt-Shift-P, and a longer wait would slow those keys and merge a key typed
// soon after them into a sequence (Alt-[ and Q into F2).
constexpr int IntroducerTimeoutMs = EscapeTimeoutMs;
// How long a sequence that has gone past its introducer (ESC [ 1 ;, a
// character's first UTF-8 bytes, the terminal's answer begun) waits for its
// end, from its first byte: those bytes came together, so the rest is on
// its way, and over a laggy link it may come in pieces.
constexpr int SequenceTimeoutMs = 500;
// The terminal sends each answer at once: bytes that come this long after
// the last bytes of an answer begun are no part of it, and are read anew
// (the answer is dropped whole).
constexpr int AnswerPauseMs = EscapeTimeoutMs;

enum class DecodeOutcome {
  NeedMore,      // the bytes so far begin a key; wait for more
  Key,           // a whole key of `length` bytes
  Dropped,       // `length` bytes that give no key (an unknown sequence)
  StatusAnswer,  // the terminal's answer to the status query (ESC [ 0 n)
  CursorShapeAnswer,  // its answer to the cursor shape query (ESC P 1 $ r 2 SP q ESC \)
};

// The cursor shape of an answer that names none.
constexpr int NoCursorShape = -1;

struct DecodeResult {
  DecodeOutcome outcome = DecodeOutcome::NeedMore;
  size_t length = 0;
  Key key{};
  // A sequence too long for any key was cut off: the rest of it (up to and
  // including its final byte) is to be dropped as it arrives.
  bool dropRest = false;
  // A CursorShapeAnswer's shape as DECSCUSR numbers it (0..6), or
  // NoCursorShape.
  int cursorShape = NoCursorShape;
  // The terminal's answer went wrong (a byte no answer holds): the rest of
  // it is dropped, up to its terminator or a pause (AnswerPauseMs), so that
  // none of it becomes keys.
  bool dropAnswer = false;
  // The terminal's answer was cut short by time: its tail, should it come
  // at the start of the next read, is dropped.
  bool cutAnswer = false;
};

// The byte that is the Backspace key, given the terminal's erase character
// (termios VERASE): that character when it is DEL or BS, else DEL, which
// most terminals send. The other of the two is Ctrl-Backspace.
uint8_t BackspaceByteOf(int eraseCharacter);
constexpr uint8_t DefaultBackspaceByte = 0x7F;

// Decodes the first key of bytes[0..count). With noMoreInput, bytes that
// could begin a longer sequence are settled as they stand: a lone ESC is the
// Escape key, ESC O is Alt-O, a sequence cut short is dropped whole.
// backspaceByte: DEL or BS, whichever is the terminal's Backspace (see
// BackspaceByteOf). count must be at least 1.
DecodeResult DecodeFirstKey(const uint8_t* bytes, size_t count, bool noMoreInput,
                            uint8_t backspaceByte = DefaultBackspaceByte);

class InputDecoder {
 public:
  // Which of DEL and BS is the terminal's Backspace (see BackspaceByteOf);
  // DEL unless told.
  void setBackspaceByte(uint8_t byte) { backspaceByte_ = byte; }
  // Appends what was read at nowMs (milliseconds on the caller's clock) and
  // moves every whole key to the queue; a partial key stays held. Returns
  // how many keys were appended.
  int feed(const uint8_t* bytes, size_t count, std::deque<Key>& queue, int64_t nowMs = 0);
  // Bytes are held that wait for the rest of a key (or the rest of a cut
  // sequence is still being dropped).
  bool holding() const { return heldLength_ > 0 || droppingRest_ || droppingAnswer_; }
  // While holding: when the held bytes are to be settled if nothing more
  // arrives (EscapeTimeoutMs after a lone ESC, SequenceTimeoutMs after the
  // first byte of a sequence).
  int64_t settleAtMs() const;
  // Nothing more came in time: settles the held bytes. Returns how many keys
  // were appended.
  int expire(std::deque<Key>& queue);
  // The answers to the status query fed since the last call.
  int takeStatusAnswers();
  // The cursor shape the last answer to the cursor shape query named since
  // the last call, or NoCursorShape (no answer, or one that named none).
  int takeReportedCursorShape();

 private:
  int drain(bool noMoreInput, std::deque<Key>& queue, int64_t nowMs);
  // Of a read that follows an answer cut short by time: how many of its
  // first bytes are that answer's tail.
  static size_t CutAnswerTail(const uint8_t* bytes, size_t count);
  // The held bytes begin an answer of the terminal's (past its ESC P 1 $).
  bool holdingAnswer() const;

  // No key is longer than this; a longer would-be sequence is cut and
  // dropped, so a stream of garbage cannot grow the buffer.
  static constexpr size_t HeldCapacity = 64;
  uint8_t held_[HeldCapacity] = {};
  size_t heldLength_ = 0;
  bool droppingRest_ = false;
  // Dropping the rest of an answer gone wrong, up to its terminator or a
  // pause.
  bool droppingAnswer_ = false;
  int64_t lastFeedMs_ = 0;  // when the last bytes came
  // An answer was cut short by time: the next read may begin with its tail.
  bool answerCut_ = false;
  int64_t heldSinceMs_ = 0;  // when the first of the held bytes arrived
  size_t newBytes_ = 0;      // of the held bytes, those the last feed added
  int statusAnswers_ = 0;
  int reportedCursorShape_ = NoCursorShape;
  uint8_t backspaceByte_ = DefaultBackspaceByte;
};

}  // namespace snm
