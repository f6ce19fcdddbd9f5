// The terminal back end over termios and ANSI escape sequences.
#include "terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace snm {

// ===== State shared with the signal handlers =================================
//
// A handler may only use async-signal-safe calls, so everything it writes or
// sets is prepared here beforehand, and the rest of its work is left to the
// main loop through flags and one byte on the wake pipe.

namespace {

// Entering: the alternate screen, auto-wrap off. Leaving: colours reset, the
// scroll region reset, auto-wrap on, the cursor shown, the main screen back.
constexpr char EnterSequence[] = "\x1b[?1049h\x1b[?7l";
constexpr char LeaveSequence[] = "\x1b[0m\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l";

termios g_savedTermios;
termios g_rawTermios;
// The terminal is in our mode: a handler has something to restore.
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;      // SIGWINCH, or continued after a stop
volatile sig_atomic_t g_interrupted = 0;  // SIGINT while it is not swallowed
int g_wakePipe[2] = {-1, -1};

// The intro's pacing. After each frame the terminal is asked for its status
// (ESC [ 5 n); it answers ESC [ 0 n once it has processed everything sent
// before the question, so the answer tells that the frame has been taken
// and the next one may follow. tcdrain alone cannot tell: a pseudo-terminal
// takes some 20 kB into its buffer at once, and over SSH the buffers are
// the network's, so a fire paced by it alone would run seconds ahead of a
// slow link and a key would end it only once all of that had been shown.
// The first query goes out at the start, behind a few bytes only, so that
// even over a slow link the answer shows early whether the terminal answers.
constexpr char StatusQuery[] = "\x1b[5n";
constexpr char StatusAnswer[] = "\x1b[0n";
// A terminal that has not answered yet may never answer (some emulators do
// not): it is waited for until this long after the first query, and then
// the intro runs on with tcdrain alone until an answer comes.
constexpr int FirstStatusWaitMs = 250;
// A terminal that answers is waited for this long at most, so that an
// answer lost on the way cannot stop the fire.
constexpr int StatusWaitMs = 2000;
// A query is open: it has been sent and not yet answered. At most one is
// open at a time.
volatile sig_atomic_t g_statusQueryOpen = 0;
volatile sig_atomic_t g_terminalAnswers = 0;  // an answer has come before

// The signals after which the program cannot go on: the terminal is restored
// and the signal raised again with its default action, so the exit status
// shows it.
constexpr int FatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

void SignalSafeWrite(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void Wake() {
  if (g_wakePipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(g_wakePipe[1], &b, 1);  // full pipe: already awake
    (void)ignored;
  }
}

// An answer still on its way when the program ends or stops would reach the
// shell as typed text: it is waited for, a little, and dropped; briefly only
// when the terminal has not answered before, as it may never answer.
// Async-signal-safe.
void DropOpenStatusAnswer() {
  if (!g_statusQueryOpen) return;
  g_statusQueryOpen = 0;
  char sink[256];
  const int tries = g_terminalAnswers ? 5 : 1;  // 100 ms, or 20 ms
  for (int i = 0; i < tries; ++i) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&p, 1, 20);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    ssize_t n = ::read(STDIN_FILENO, sink, sizeof sink);
    if (n <= 0) return;
    if (std::memchr(sink, 'n', static_cast<size_t>(n))) return;  // the answer's last byte
  }
}

void RestoreFromHandler() {
  if (!g_active) return;
  DropOpenStatusAnswer();
  SignalSafeWrite(LeaveSequence, sizeof LeaveSequence - 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait in poll returns to look at the flags
  sigaction(sig, &sa, nullptr);
}

void OnFatalSignal(int sig) {
  RestoreFromHandler();
  g_active = 0;
  SetHandler(sig, SIG_DFL);
  raise(sig);  // delivered as soon as this handler returns
}

void TakeTerminalAgain() {
  if (g_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTermios);
    SignalSafeWrite(EnterSequence, sizeof EnterSequence - 1);
  }
  g_resized = 1;  // whatever the terminal showed meanwhile, redraw it all
  Wake();
}

// Stopped from outside (Ctrl-Z reads as a key): the terminal is given back
// for the time being and taken again when the process goes on.
void OnSuspend(int) {
  int savedErrno = errno;
  RestoreFromHandler();
  SetHandler(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT (an orphaned process group does not stop)
  SetHandler(SIGTSTP, OnSuspend);
  TakeTerminalAgain();
  errno = savedErrno;
}

// Continued after any stop: raw mode and the alternate screen again, and
// whatever the terminal showed meanwhile is redrawn whole.
void OnContinue(int) {
  int savedErrno = errno;
  TakeTerminalAgain();
  errno = savedErrno;
}

void OnResize(int) {
  int savedErrno = errno;
  g_resized = 1;
  Wake();
  errno = savedErrno;
}

void OnInterrupt(int) {
  // While the program's break handler is installed an interrupt from outside
  // is swallowed; otherwise it breaks the program at the next console
  // operation, as Ctrl-C would.
  if (BreakHandlerInstalled()) return;
  int savedErrno = errno;
  NoteInterruptSignal();
  g_interrupted = 1;
  Wake();
  errno = savedErrno;
}

void DrainWakePipe() {
  char sink[64];
  while (::read(g_wakePipe[0], sink, sizeof sink) > 0) {
  }
}

int MillisecondsUntil(std::chrono::steady_clock::time_point t) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(t - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  // Rounded up, so that a wait never ends just short of its time.
  return static_cast<int>((left + 999) / 1000);
}

}  // namespace

bool HaveTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

TerminalDisplay::TerminalDisplay() = default;

TerminalDisplay::~TerminalDisplay() { restore(); }

// ===== Entering and leaving ==================================================

void TerminalDisplay::start() {
  if (started_) return;
  if (tcgetattr(STDIN_FILENO, &g_savedTermios) != 0) throw ProgramExit{1, "sinometer: cannot read the terminal's settings"};
  g_rawTermios = g_savedTermios;
  // Input: no CR to NL (Enter reads as 13), no flow control (Ctrl-S and
  // Ctrl-Q are keys), no break signal, all eight bits (UTF-8).
  g_rawTermios.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF | PARMRK);
  // Output: sent as it stands; the writer places the cursor itself.
  g_rawTermios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_rawTermios.c_cflag |= CS8;
  // Local: no echo, no line editing, no signals from keys (Ctrl-C reads as
  // 3, Ctrl-Z as 26), no literal-next.
  g_rawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_rawTermios.c_cc[VMIN] = 1;
  g_rawTermios.c_cc[VTIME] = 0;

  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;

  // The handlers come first, so that no signal can leave the terminal in
  // raw mode. Typed-ahead keys are kept (TCSANOW does not flush input).
  for (int sig : FatalSignals) SetHandler(sig, OnFatalSignal);
  SetHandler(SIGTSTP, OnSuspend);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGINT, OnInterrupt);
  SetHandler(SIGPIPE, SIG_IGN);  // a write to a vanished terminal fails instead

  tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTermios);
  g_active = 1;
  started_ = true;
  writeAll(EnterSequence);
  askStatus();

  caps_.depth = DetectColorDepth(std::getenv("COLORTERM"), std::getenv("TERM"));
  readSize();
  ResetTerminalWriter(writer_, caps_);
}

void TerminalDisplay::restore() {
  if (!started_) return;
  started_ = false;
  g_active = 0;
  DropOpenStatusAnswer();
  SignalSafeWrite(LeaveSequence, sizeof LeaveSequence - 1);  // errors ignored: the terminal may be gone
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedTermios);
  for (int sig : FatalSignals) SetHandler(sig, SIG_DFL);
  SetHandler(SIGTSTP, SIG_DFL);
  SetHandler(SIGCONT, SIG_DFL);
  SetHandler(SIGWINCH, SIG_DFL);
  SetHandler(SIGINT, SIG_DFL);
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

void TerminalDisplay::handleSignals() {
  if (g_resized) {
    g_resized = 0;
    readSize();
    ResetTerminalWriter(writer_, caps_);
    redraw();
  }
}

void TerminalDisplay::redraw() {
  if (!lastScreen_) return;
  UpdateTerminal(writer_, *lastScreen_, frame_);
  writeAll(frame_);
  lastScreen_->pendingScroll = 0;
  lastScreen_->colorsChanged = false;
}

void TerminalDisplay::present(ScreenModel& screen) {
  lastScreen_ = &screen;
  handleSignals();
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
      terminalGone();  // EIO after a hangup, EPIPE, or a write that takes nothing
    }
  }
}

void TerminalDisplay::terminalGone() {
  // Nothing can be shown or read any more: end at once, never spin.
  g_active = 0;
  started_ = false;
  throw ProgramExit{1, ""};
}

void TerminalDisplay::bell() { writeAll("\a"); }

void TerminalDisplay::frameDone() {
  // The terminal is too small: the intro waits for a larger window like
  // every other screen, and no key is taken meanwhile.
  while (TerminalTooSmall(caps_)) {
    waitForSignal(-1);
    handleSignals();
  }
  // Wait until the frame has left the output queue (a serial line or the
  // console), then until the terminal has taken it, so that at most one
  // frame is ever on its way and a key ends the intro at once.
  while (tcdrain(STDOUT_FILENO) != 0 && errno == EINTR) {
  }
  if (!g_statusQueryOpen) askStatus();
  awaitStatusAnswer();
}

void TerminalDisplay::askStatus() {
  writeAll(StatusQuery);
  g_statusQueryOpen = 1;
  statusAskedAt_ = Clock::now();
}

void TerminalDisplay::awaitStatusAnswer() {
  const Clock::time_point deadline =
      statusAskedAt_ + std::chrono::milliseconds(g_terminalAnswers ? StatusWaitMs : FirstStatusWaitMs);
  while (g_statusQueryOpen && earlyKeys_.empty()) {
    handleSignals();
    if (g_interrupted) return;  // pollKeys takes it up
    int wait = MillisecondsUntil(deadline);
    if (wait == 0) {
      // A terminal that answers has lost this answer: the next frame asks
      // anew. One that never answered is not asked again.
      if (g_terminalAnswers) g_statusQueryOpen = 0;
      return;
    }
    if (decoder_.holding()) {
      // A lone ESC becomes the Escape key in its usual time, which ends
      // the intro, however slow the answer.
      int escapeWait = MillisecondsUntil(heldSince_ + std::chrono::milliseconds(EscapeTimeoutMs));
      if (escapeWait < wait) wait = escapeWait;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    int ready = poll(fds, g_wakePipe[0] >= 0 ? 2 : 1, wait);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) readInput(earlyKeys_);
    if (decoder_.holding() && Clock::now() >= heldSince_ + std::chrono::milliseconds(EscapeTimeoutMs))
      decoder_.expire(earlyKeys_);
  }
}

// ===== Input =================================================================

void TerminalDisplay::waitForSignal(int timeoutMs) {
  if (g_wakePipe[0] < 0) {
    if (timeoutMs != 0) poll(nullptr, 0, timeoutMs);
    return;
  }
  pollfd p{g_wakePipe[0], POLLIN, 0};
  if (poll(&p, 1, timeoutMs) > 0) DrainWakePipe();
}

int TerminalDisplay::readInput(std::deque<Key>& queue) {
  ssize_t n = ::read(STDIN_FILENO, readBuffer_, sizeof readBuffer_);
  if (n == 0) terminalGone();
  if (n < 0 && errno != EINTR && errno != EAGAIN) terminalGone();  // EIO after a hangup
  if (n <= 0) return 0;
  noteStatusAnswers(readBuffer_, static_cast<size_t>(n));
  int appended = decoder_.feed(readBuffer_, static_cast<size_t>(n), queue);
  heldSince_ = Clock::now();  // a held sequence waits from its last byte
  return appended;
}

void TerminalDisplay::noteStatusAnswers(const uint8_t* bytes, size_t count) {
  // Matched across reads: the answer may come cut in two.
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] == static_cast<uint8_t>(StatusAnswer[answerMatched_])) {
      if (++answerMatched_ < sizeof StatusAnswer - 1) continue;
      answerMatched_ = 0;
      g_statusQueryOpen = 0;
      g_terminalAnswers = 1;
    } else {
      answerMatched_ = bytes[i] == static_cast<uint8_t>(StatusAnswer[0]) ? 1 : 0;
    }
  }
}

bool TerminalDisplay::pollKeys(int timeoutMs, std::deque<Key>& queue) {
  if (!earlyKeys_.empty()) {
    queue.insert(queue.end(), earlyKeys_.begin(), earlyKeys_.end());
    earlyKeys_.clear();
    return true;
  }
  const bool forever = timeoutMs < 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  int appended = 0;
  for (;;) {
    handleSignals();
    if (g_interrupted) {
      // The console breaks the program at its next check.
      g_interrupted = 0;
      return appended > 0;
    }
    int wait = forever ? -1 : MillisecondsUntil(deadline);
    if (TerminalTooSmall(caps_)) {
      // Keys stay in the terminal's queue until the window is large enough.
      if (wait == 0) return false;
      waitForSignal(wait);
      continue;
    }
    if (decoder_.holding()) {
      int escapeWait = MillisecondsUntil(heldSince_ + std::chrono::milliseconds(EscapeTimeoutMs));
      if (wait < 0 || escapeWait < wait) wait = escapeWait;
    }

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
    int ready = poll(fds, g_wakePipe[0] >= 0 ? 2 : 1, wait);
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) appended += readInput(queue);
    if (decoder_.holding() && Clock::now() >= heldSince_ + std::chrono::milliseconds(EscapeTimeoutMs))
      appended += decoder_.expire(queue);
    if (appended > 0) return true;
    if (!forever && Clock::now() >= deadline) return false;
  }
}

// ===== Time ==================================================================

void TerminalDisplay::delay(int ms) {
  // Keys typed meanwhile stay queued; a resize is redrawn at once.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  for (;;) {
    handleSignals();
    int wait = MillisecondsUntil(deadline);
    if (wait == 0) return;
    waitForSignal(wait);
  }
}

Date TerminalDisplay::today() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

}  // namespace snm
