// The terminal back end over termios and ANSI escape sequences.
#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "keys.h"
#include "program_exit.h"
#include "terminal_mode.h"

namespace snm {

bool HaveTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool TerminalCanShowScreen() {
  const char* term = std::getenv("TERM");
  return term == nullptr || std::string(term) != "dumb";
}

TerminalDisplay::TerminalDisplay() : pacer_(*this, TerminalStatus()) {}

TerminalDisplay::~TerminalDisplay() { restore(); }

// ===== Entering and leaving ==================================================

void TerminalDisplay::start() {
  if (started_) return;
  caps_.family = TerminalFamilyOf(
      {std::getenv("TERM"), std::getenv("VTE_VERSION"), std::getenv("WT_SESSION"), std::getenv("TMUX")});
  caps_.cursorShape = caps_.family.cursorShape;
  TerminalModeOptions options;
  options.cursorShape = caps_.family.cursorShape;
  options.cursorShapeNeedsReport = caps_.family.cursorShapeNeedsReport;
  options.cursorColor = caps_.family.cursorColorOfItsOwn;
  EnterTerminalMode(options);
  started_ = true;
  caps_.backspaceByte = BackspaceByteOf(TerminalEraseCharacter());
  input_.setBackspaceByte(caps_.backspaceByte);
  // The first query goes out at the start, behind a few bytes only, so that
  // even over a slow link its answer shows early whether the terminal
  // answers at all.
  askStatus();

  caps_.depth = DetectColorDepth(std::getenv("COLORTERM"), std::getenv("TERM"));
  readSize();
  // Most terminals open at 80 x 24, one row short: where the terminal takes
  // it, the window is asked once for the size the screens need before the
  // notice asks the player.
  if (caps_.family.sizeRequest && TerminalTooSmall(caps_))
    RequestWindowSize(std::max(caps_.rows, MinimumRows), std::max(caps_.columns, MinimumColumns), caps_.rows,
                      caps_.columns);
  ResetTerminalWriter(writer_, caps_);
}

void TerminalDisplay::restore() {
  if (!started_) return;
  started_ = false;
  LeaveTerminalMode();
  lastScreen_ = nullptr;
}

// ===== Output ================================================================

void TerminalDisplay::readSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    caps_.rows = ws.ws_row;
    caps_.columns = ws.ws_col;
  } else {
    // A terminal that cannot tell its size is taken for the PC's screen.
    caps_.rows = NormalRows;
    caps_.columns = ScreenColumns;
  }
}

void TerminalDisplay::takeResize() {
  if (!TakeResizeNote()) return;
  readSize();
  ResetTerminalWriter(writer_, caps_);
  redraw();
}

bool TerminalDisplay::blinksInSoftware() const {
  return !caps_.family.blinksText && lastScreen_ && ShowsBlinkingGlyph(*lastScreen_);
}

bool TerminalDisplay::BlinkHidden(Clock::time_point at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return (ms / SoftwareBlinkPhaseMs) % 2 == 1;
}

TerminalDisplay::Clock::time_point TerminalDisplay::NextBlinkPhase(Clock::time_point at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  return Clock::time_point(std::chrono::milliseconds((ms / SoftwareBlinkPhaseMs + 1) * SoftwareBlinkPhaseMs));
}

void TerminalDisplay::redraw() {
  if (!lastScreen_) return;
  shownHidden_ = blinksInSoftware() && BlinkHidden(Clock::now());
  if (shownHidden_) {
    // The hidden phase: blanks in place of the blinking characters, drawn
    // with the model's changes.
    phased_ = *lastScreen_;
    BlankBlinkingCells(phased_);
    UpdateTerminal(writer_, phased_, TakeScreenChanges(*lastScreen_), out_);
  } else {
    UpdateTerminal(writer_, *lastScreen_, out_);
  }
  writeAll(out_);
}

void TerminalDisplay::present(ScreenModel& screen) {
  lastScreen_ = &screen;
  takeResize();
  redraw();
}

void TerminalDisplay::writeAll(const std::string& bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      TerminalGone();  // EIO after a hangup, EPIPE, or a write that takes nothing
    }
  }
}

void TerminalDisplay::bell() { writeAll("\a"); }

// ===== Input =================================================================

bool TerminalDisplay::wait(Clock::time_point deadline) {
  for (;;) {
    // Where the program blinks the text, the wait ends at each change of
    // phase too, which is drawn; only then does the wait go on.
    const bool blinking = blinksInSoftware();
    const Clock::time_point until = blinking ? std::min(deadline, NextBlinkPhase(Clock::now())) : deadline;
    const InputWait waited = input_.waitUntil(until, pending_);
    woken_ = waited.woken;
    if (blinking && BlinkHidden(Clock::now()) != shownHidden_) redraw();
    const bool ended = waited.keys > 0 || waited.answered || waited.noted || waited.woken;
    if (ended || until == deadline || Clock::now() >= deadline) break;
  }
  takeResize();
  // At the notice for a too small window, Ctrl-C is the way out (it says
  // so): the keys are otherwise held for the game, which may not see them
  // for a long time. It ends the program as Ctrl-C does at the exit screen.
  if (TerminalTooSmall(caps_))
    for (const Key& k : pending_)
      if (k == Key{KeyCtrlC, 0}) throw BreakExit();
  return TakeInterruptNote();
}

bool TerminalDisplay::pollKeys(int timeoutMs, std::deque<Key>& queue) {
  const Clock::time_point deadline =
      timeoutMs < 0 ? TerminalInput::Forever : Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (bool looked = false;; looked = true) {
    // Keys stay pending until the window is large enough for the screen
    // they answer.
    if (!pending_.empty() && !TerminalTooSmall(caps_)) {
      queue.insert(queue.end(), pending_.begin(), pending_.end());
      pending_.clear();
      return true;
    }
    if (looked && Clock::now() >= deadline) return false;
    // After an interrupt the console breaks the program at its next check.
    if (wait(deadline)) return false;
    // A wake: the caller looks at what woke it (keys that came with it
    // are handed over first).
    if (woken_) {
      if (!pending_.empty() && !TerminalTooSmall(caps_)) continue;
      return false;
    }
  }
}

// ===== The intro's frames ====================================================

void TerminalDisplay::askStatus() {
  // Counted before it goes out: a signal that ends the program right after
  // the write must find the answer owed, or it would reach the shell.
  TerminalStatus().noteAsked(Clock::now());
  writeAll(StatusQuery);
}

bool TerminalDisplay::waitForInput(Clock::time_point deadline) {
  const bool interrupted = wait(deadline);
  return interrupted || !pending_.empty();
}

void TerminalDisplay::frameDone() {
  // The terminal is too small: the intro waits for a larger window like
  // every other screen, and keys typed meanwhile are kept.
  while (TerminalTooSmall(caps_))
    if (wait(TerminalInput::Forever)) return;
  // The frame leaves the output queue (a serial line, the console) first;
  // then the pacing waits until the terminal has taken it and the next one
  // is due.
  while (tcdrain(STDOUT_FILENO) != 0 && errno == EINTR) {
  }
  pacer_.afterFrame();
}

// ===== Time ==================================================================

void TerminalDisplay::delay(int ms) {
  // Keys typed meanwhile stay pending; a resize is redrawn at once.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  while (Clock::now() < deadline) wait(deadline);
}

}  // namespace snm
