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
// (ESC [ 0 n) once it has processed everything sent before it. The state is
// shared with the signal handlers, which must not leave an answer on its way
// to the shell when the program stops or ends.
struct StatusQueryState {
  // Sent and not yet answered; at most one query is open at a time.
  std::atomic<bool> open{false};
  // An answer has come before: the terminal answers.
  std::atomic<bool> terminalAnswers{false};
  // When the open query was sent, on the steady clock.
  std::atomic<int64_t> askedAtNs{0};

  std::chrono::steady_clock::time_point askedAt() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(askedAtNs.load()));
  }
  void noteAsked(std::chrono::steady_clock::time_point at) {
    askedAtNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
    open.store(true);
  }
  void noteAnswered() {
    open.store(false);
    terminalAnswers.store(true);
  }
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "a signal handler reads the status query's state");

inline constexpr char StatusQuery[] = "\x1b[5n";
// A terminal that has answered before is waited for this long after a
// query at most, so that an answer lost on the way cannot stop the fire.
constexpr int StatusWaitMs = 2000;
// A terminal that has not answered yet may never answer (some emulators do
// not): the intro waits this long after the first query, and then runs on
// without answers until one comes.
constexpr int FirstStatusWaitMs = 250;

// The query's state for the program's terminal.
StatusQueryState& TerminalStatus();

// The PC's cursor, a blinking underline, as DECSCUSR (CSI Ps SP q) numbers
// the shapes; 0 asks for the terminal's own default.
constexpr int PcCursorShape = 3;
constexpr int TerminalDefaultCursorShape = 0;
// DECRQSS for DECSCUSR: the terminals that answer it report the cursor's
// shape (ESC P 1 $ r Ps SP q ESC \), which is put back on the way out.
inline constexpr char CursorShapeQuery[] = "\x1bP$q q\x1b\\";

// Takes the terminal: raw mode, the alternate screen, auto-wrap off, and the
// handlers of every signal that would end or stop the program. Typed-ahead
// keys are kept. With setCursorShape (the terminal takes DECSCUSR) the
// terminal is asked for its cursor's shape and given the PC's, again each
// time it is taken back after a stop. Throws ProgramExit when the
// terminal's settings cannot be read.
void EnterTerminalMode(bool setCursorShape);
// Gives the terminal back as it was: colours reset, the scroll region reset,
// auto-wrap on, the cursor shown (in the shape the terminal reported, or
// its default, where the program set one), the main screen back, the
// settings as before, the handlers gone. Safe to call more than once. The
// signal handlers give it back the same way.
void LeaveTerminalMode();
// The terminal's erase character (termios VERASE) as it was found.
int TerminalEraseCharacter();
// The terminal has answered the cursor shape query: that shape (0..6) is the
// one put back.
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
