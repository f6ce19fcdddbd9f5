// Raw mode and the signals: the terminal is taken at the start and given
// back on every way out, a signal's included.
//
// A signal handler may only use async-signal-safe calls, so everything it
// writes is prepared beforehand, and the rest of its work is left to the
// main loop through notes and one byte on the wake pipe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace snm {

// The status query (ESC [ 5 n) paces the intro: a terminal answers it
// (ESC [ 0 n) once it has processed everything sent before it, and answers
// in turn. The count of answers owed is shared with the signal handlers,
// which must not leave an answer on its way to the shell when the program
// stops or ends; the times of the queries are the main loop's.
struct StatusQueryState {
  // At most this many queries are open at a time (MaxFramesInFlight for the
  // intro's frames, one more for the query at the start).
  static constexpr int Capacity = 8;
  // Sent and not yet answered.
  std::atomic<int> owed{0};
  // An answer has come before: the terminal answers.
  std::atomic<bool> terminalAnswers{false};
  // When the newest query was sent, on the steady clock.
  std::atomic<int64_t> lastAskedAtNs{0};
  // The cursor shape query has been sent and its answer not read. The
  // terminal answers in turn, before the status queries sent after it: once
  // a status answer has come, the shape's has come too or never will.
  std::atomic<bool> shapeOwed{false};

  bool open() const { return owed.load() > 0; }
  // When the oldest open query was sent (open() only).
  std::chrono::steady_clock::time_point oldestAskedAt() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(askedAtNs_[first_]));
  }
  void noteAsked(std::chrono::steady_clock::time_point at) {
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const int n = owed.load();
    if (n >= Capacity) return;  // never asked for by the pacing
    askedAtNs_[(first_ + n) % Capacity] = ns;
    lastAskedAtNs.store(ns);
    owed.store(n + 1);
  }
  // The oldest open query is answered, or given up for lost.
  void noteAnswered() {
    terminalAnswers.store(true);
    shapeOwed.store(false);
    dropOldest();
  }
  void dropOldest() {
    const int n = owed.load();
    if (n <= 0) return;
    first_ = (first_ + 1) % Capacity;
    owed.store(n - 1);
  }

 private:
  int64_t askedAtNs_[Capacity] = {};
  int first_ = 0;
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "a signal handler reads the status query's state");

inline constexpr char StatusQuery[] = "\x1b[5n";
// A terminal that has answered before is waited for this long after a
// query at most, so that an answer lost on the way cannot stop the fire.
constexpr int StatusWaitMs = 2000;
// A terminal that has not answered yet may never answer (some emulators do
// not): the intro waits this long after the first query, and then runs on
// without answers until one comes.
constexpr int FirstStatusWaitMs = 250;

// Before the terminal is given back, the answers still owed to it (the
// status query's, the cursor shape query's) are waited for this long after
// the newest query at most, and read, so that none reaches the shell as
// typed text.
constexpr int LeaveAnswerWaitMs = 2000;

// The query's state for the program's terminal.
StatusQueryState& TerminalStatus();

// The PC's cursor, a blinking underline, as DECSCUSR (CSI Ps SP q) numbers
// the shapes; 0 asks for the terminal's own default.
constexpr int PcCursorShape = 3;
constexpr int TerminalDefaultCursorShape = 0;
// DECRQSS for DECSCUSR: the terminals that answer it report the cursor's
// shape (ESC P 1 $ r Ps SP q ESC \), which is put back on the way out.
inline constexpr char CursorShapeQuery[] = "\x1bP$q q\x1b\\";

// What the program sets in the terminal beyond raw mode, by its family.
struct TerminalModeOptions {
  // The terminal takes DECSCUSR: it is asked for its cursor's shape and
  // given the PC's, again each time it is taken back after a stop.
  bool cursorShape = false;
  // Only once it has reported its own shape (see TerminalFamilyTraits).
  bool cursorShapeNeedsReport = false;
  // The cursor is given a colour of its own, the PC's light grey (OSC 12),
  // and its own put back (OSC 112).
  bool cursorColor = false;
};

// Takes the terminal: raw mode, the alternate screen, auto-wrap off, the
// keypad's application mode (terminfo `smkx`: the editing keys send the
// sequences of their own, not st's CSI P for Delete), Meta sending ESC
// (xterm's metaSendsEscape, mode 1036, so that Alt arrives as ESC and the
// key), and the handlers of every signal that would end or stop the
// program. Typed-ahead keys are kept. Throws ProgramExit when the terminal's
// settings cannot be read.
void EnterTerminalMode(const TerminalModeOptions& options);
// Gives the terminal back as it was: colours reset, the scroll region reset,
// auto-wrap on, the cursor shown (in the shape the terminal reported, or
// its default, where the program set one; in its own colour), the keypad
// and Meta as before (`rmkx`, mode 1036 reset and then restored where the
// terminal saved it), the screen cleared (a terminal without an alternate
// screen, GNU screen by default or the Linux console, would otherwise keep
// the last picture under the prompt), the main screen back, the window's
// size back where the program asked for another, the settings as before,
// the handlers gone. Answers owed by the terminal are waited for first
// (LeaveAnswerWaitMs) and read. Safe to call more than once. The signal
// handlers give it back the same way.
void LeaveTerminalMode();
// Asks the terminal once for a window of rows x columns (CSI 8 ; rows ;
// columns t), as a window of fromRows x fromColumns; the old size is asked
// for again when the terminal is given back, if the window then has the
// size asked for.
void RequestWindowSize(int rows, int columns, int fromRows, int fromColumns);
// The terminal's erase character (termios VERASE) as it was found.
int TerminalEraseCharacter();
// The terminal has answered the cursor shape query: that shape (0..6) is the
// one put back (NoCursorShape: an answer that names none). Where the shape
// waited for the report, the PC's is set now.
void NoteReportedCursorShape(int shape);
// The terminal has gone (a hangup): nothing more is written to it, not even
// when leaving.
void AbandonTerminal();

// The notes the handlers leave for the main loop; taking one clears it.
// A resize, or a return from a stop: the whole screen is to be drawn again.
bool TakeResizeNote();
// Whether a job-control shell could resume the game after a stop: its
// process group is not orphaned. Where none could, Ctrl-Z reads as the key
// 26 and a stop from outside is not taken.
bool ProcessGroupCanBeResumed();
// An interrupt from outside while the program's break handler is not
// installed: the console breaks the program at its next operation.
bool TakeInterruptNote();
// Readable when a handler has left a note (-1 when there is no pipe);
// DrainWake empties it.
int WakeFd();
void DrainWake();

}  // namespace snm
