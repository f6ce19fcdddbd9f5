// Raw mode and the signals over termios.
#include "terminal_mode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ansi_writer.h"
#include "console.h"
#include "files.h"
#include "program_exit.h"

namespace snm {

namespace {

// Entering: the alternate screen, auto-wrap off, the keypad's application
// mode (smkx: cursor keys and keypad), Meta sending ESC (saved first, with
// XTSAVE), and where the terminal takes it the PC's cursor. Leaving: colours
// reset, the scroll region reset, auto-wrap on, the cursor shown, the
// keypad's normal mode (rmkx), Meta reset and restored where it was saved,
// the screen cleared, the main screen back, and the cursor's own shape.
// Each joined at compile time, so that a signal handler writes it whole with
// one call.
template <size_t... N>
constexpr auto Joined(const char (&... parts)[N]) {
  std::array<char, (N + ...) - sizeof...(N) + 1> out{};
  size_t at = 0;
  ((std::copy_n(parts, N - 1, out.begin() + at), at += N - 1), ...);
  return out;
}
constexpr auto EnterSequence = Joined("\x1b[?1049h", AutoWrapOff, "\x1b[?1h\x1b=\x1b[?1036s\x1b[?1036h");
constexpr auto LeaveSequence = Joined("\x1b[0m\x1b[r", AutoWrapOn, "\x1b[?25h\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r");
constexpr char LeaveScreenSequence[] = "\x1b[H\x1b[2J\x1b[?1049l";
// The cursor's colour: the PC's light grey, and the terminal's own back.
constexpr char CursorColorSequence[] = "\x1b]12;#aaaaaa\x1b\\";
constexpr char CursorColorResetSequence[] = "\x1b]112\x1b\\";

StatusQueryState g_status;
termios g_savedTermios;
termios g_rawTermios;
bool g_entered = false;  // between EnterTerminalMode and LeaveTerminalMode
// The terminal is in our mode: a handler has something to restore.
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;      // SIGWINCH, or continued after a stop
volatile sig_atomic_t g_interrupted = 0;  // SIGINT while it is not swallowed
// A job-control shell could resume the game after a stop: its process group
// is not orphaned. Decided once, when the terminal is entered.
volatile sig_atomic_t g_canStop = 1;
int g_wakePipe[2] = {-1, -1};
TerminalModeOptions g_options;
// The shape the program puts back: the one the terminal reported, or its
// default; whether the terminal has reported one; whether the PC's shape is
// set now (and so the other is to be put back).
std::atomic<int> g_restoreCursorShape{TerminalDefaultCursorShape};
std::atomic<bool> g_shapeReported{false};
std::atomic<bool> g_shapeSet{false};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the shape to put back");
// The terminal has been given back for a stop and not taken again yet.
volatile sig_atomic_t g_givenBack = 0;
// The window size asked for at the start, and the one to ask for again at
// the end (CSI 8 ; rows ; columns t, ready for a handler), if any.
int g_askedRows = 0, g_askedColumns = 0;
char g_sizeBack[32];
size_t g_sizeBackLength = 0;

// Every signal whose default action ends the program (SIGINT and SIGPIPE
// aside, which are taken otherwise): the terminal is restored and the signal
// raised again with its default action, so the exit status shows it. The
// real-time signals, which end the program too, follow in ForEachFatalSignal.
constexpr int FatalSignals[] = {
    // Those that end it,
    SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT,
    // and those that end it with a core file (SIGXCPU: a `ulimit -t` limit;
    // SIGXFSZ only when another process sends it, see OnFileSizeSignal).
    SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ,
};

// The signals that stop the program: Ctrl-Z's, and a background job's that
// reads or sets the terminal, which may also come from outside.
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

template <typename F>
void ForEachFatalSignal(F f) {
  for (int sig : FatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// --- Async-signal-safe helpers ------------------------------------------------

void SignalSafeWrite(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// DECSCUSR for a shape 0..9 (CSI Ps SP q), into out; returns its length.
size_t CursorShapeBytes(int shape, char* out) {
  const char bytes[] = {'\x1b', '[', static_cast<char>('0' + shape % 10), ' ', 'q'};
  std::memcpy(out, bytes, sizeof bytes);
  return sizeof bytes;
}

// The PC's shape, where the terminal takes it and either its default is
// the shape to put back or it has reported its own.
void SetPcCursorShape() {
  if (!g_options.cursorShape || g_shapeSet.load()) return;
  if (g_options.cursorShapeNeedsReport && !g_shapeReported.load()) return;
  char shape[8];
  SignalSafeWrite(shape, CursorShapeBytes(PcCursorShape, shape));
  g_shapeSet.store(true);
}

void WriteEnterSequence() {
  SignalSafeWrite(EnterSequence.data(), EnterSequence.size() - 1);
  if (g_options.cursorColor) SignalSafeWrite(CursorColorSequence, sizeof CursorColorSequence - 1);
  SetPcCursorShape();
}

// The shape goes back after the main screen: a terminal that keeps the
// cursor's shape with the cursor saved for the alternate screen (libvterm
// does) would otherwise bring back the one it saved at the start.
void WriteLeaveSequence() {
  SignalSafeWrite(LeaveSequence.data(), LeaveSequence.size() - 1);
  if (g_options.cursorColor) SignalSafeWrite(CursorColorResetSequence, sizeof CursorColorResetSequence - 1);
  SignalSafeWrite(LeaveScreenSequence, sizeof LeaveScreenSequence - 1);
  if (g_shapeSet.load()) {
    char shape[8];
    SignalSafeWrite(shape, CursorShapeBytes(g_restoreCursorShape.load(), shape));
    g_shapeSet.store(false);
  }
}

// The window's old size, if the program asked for another and the window
// has that size now (a player who made it larger meanwhile keeps theirs).
void WriteSizeBack() {
  if (g_sizeBackLength == 0) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row != g_askedRows || ws.ws_col != g_askedColumns) return;
  SignalSafeWrite(g_sizeBack, g_sizeBackLength);
}

void Wake() {
  if (g_wakePipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = ::write(g_wakePipe[1], &b, 1);  // full pipe: already awake
    (void)ignored;
  }
}

int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);  // the steady clock's own
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Answers still on their way when the program ends or stops would reach
// the shell as typed text: they are waited for, up to LeaveAnswerWaitMs
// after the newest query, and read. The terminal answers in turn, and the
// first status query follows the cursor shape query, so once no status
// answer is owed the shape's answer, if any, has come too; the shape it
// names is kept to be put back. Whatever else arrives meanwhile is dropped
// with them; the program is leaving. With nothing owed nothing is read, so
// keys typed ahead for the shell stay. Where only the shape's answer is
// owed (the program ends between the shape query and the first status
// query), a status query is sent here: its answer comes after the shape's.
void DrainOwedAnswers() {
  // Counted here, not in the state, whose queue of times is the main loop's.
  int owed = g_status.owed.load();
  int64_t lastAskedAtNs = g_status.lastAskedAtNs.load();
  if (owed <= 0 && g_status.shapeOwed.load()) {
    SignalSafeWrite(StatusQuery, sizeof StatusQuery - 1);
    owed = 1;
    lastAskedAtNs = MonotonicNs();
  }
  if (owed <= 0) return;
  const int64_t until = lastAskedAtNs + static_cast<int64_t>(LeaveAnswerWaitMs) * 1000000;
  // A status answer ends in 0 n or 3 n; a shape answer holds $ r, the
  // shape's digit and SP q. Their first bytes may already have been read by
  // the program.
  char previous = 0;
  int shapeDigit = -1;  // within a shape answer: its digit so far (10: none yet)
  for (;;) {
    const int64_t left = until - MonotonicNs();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>((left + 999999) / 1000000));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char sink[256];
    const ssize_t n = ::read(STDIN_FILENO, sink, sizeof sink);
    if (n <= 0) break;
    bool done = false;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = sink[i];
      if (c == 'n' && (previous == '0' || previous == '3') && --owed <= 0) done = true;
      if (shapeDigit >= 0) {
        if (c >= '0' && c <= '6' && shapeDigit == 10) {
          shapeDigit = c - '0';
        } else if (c == 'q' && previous == ' ') {
          const int shape = shapeDigit == 10 ? 1 : shapeDigit;
          g_restoreCursorShape.store(shape);
          g_shapeReported.store(true);
          shapeDigit = -1;
        } else if (c != ' ') {
          shapeDigit = -1;
        }
      } else if (c == 'r' && previous == '$') {
        shapeDigit = 10;
      }
      previous = c;
    }
    if (done) break;
  }
  g_status.owed.store(0);
  g_status.shapeOwed.store(false);
}

void RestoreFromHandler() {
  if (!g_active || g_givenBack) return;
  DrainOwedAnswers();
  WriteLeaveSequence();
  tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait in poll returns to look at the notes
  sigaction(sig, &sa, nullptr);
}

// The process group, session and parent of a process, from /proc; false
// when they cannot be read.
bool ProcessIds(pid_t pid, pid_t& parent, pid_t& group, pid_t& session) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char stat[1024];
  const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
  std::fclose(f);
  stat[n] = '\0';
  // "pid (command) state ppid pgrp session ...": the command may hold any
  // character, so the fields are counted from its last parenthesis.
  const char* close = std::strrchr(stat, ')');
  int p = 0, g = 0, s = 0;
  char state = 0;
  if (!close || std::sscanf(close + 1, " %c %d %d %d", &state, &p, &g, &s) != 4) return false;
  parent = p;
  group = g;
  session = s;
  return true;
}

}  // namespace

bool ProcessGroupCanBeResumed() {
  // The group is orphaned when no member has a parent in another group of
  // the same session: no job-control shell can resume it, and the kernel
  // drops the stop of Ctrl-Z. The group of the session's leader always is
  // (tmux new-session sinometer, ssh -t host sinometer); otherwise the
  // line of parents in this group is followed to its first parent outside
  // the group.
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  if (group == session) return false;
  pid_t pid = getpid();
  for (int depth = 0; depth < 64; ++depth) {
    pid_t parent = 0, parentGroup = 0, parentSession = 0, unused = 0;
    if (!ProcessIds(pid, parent, unused, unused) || parent <= 0) return true;  // cannot tell
    if (!ProcessIds(parent, unused, parentGroup, parentSession)) return true;
    if (parentSession != session) return false;
    if (parentGroup != group) return true;
    pid = parent;
  }
  return true;
}

namespace {

// --- The handlers ---------------------------------------------------------------

void OnFatalSignal(int sig) {
  RemoveFileBeingWritten();  // the temporary file of a write under way would stay behind
  RestoreFromHandler();
  if (g_active && !g_givenBack) WriteSizeBack();
  g_active = 0;
  SetHandler(sig, SIG_DFL);
  raise(sig);  // delivered as soon as this handler returns
}

// The kernel sends SIGXFSZ to a process whose write passes its file size
// limit (`ulimit -f`), from the process itself: that one is let pass, so the
// write fails with EFBIG and is reported as a full disk, the old file kept.
// Sent by another process, it ends the game as the other signals do.
void OnFileSizeSignal(int sig, siginfo_t* info, void*) {
  if (info && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (info && info->si_code == SI_KERNEL) return;
  OnFatalSignal(sig);
}

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void TakeTerminalAgain() {
  if (g_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTermios);
    WriteEnterSequence();
  }
  g_givenBack = 0;
  g_resized = 1;  // whatever the terminal showed meanwhile, redraw it all
  Wake();
}

void OnStop(int sig);

// Stops the program with the signal's own default action, the terminal
// given back first, and takes the terminal again once the program goes on
// in the foreground. Continued in the background (`bg`), it stops again at
// once, as a background job that wants the terminal does: taking it there
// would only stop it again on SIGTTOU, and drawing would draw over the
// shell.
void StopWithTerminalGivenBack(int sig) {
  RestoreFromHandler();
  g_givenBack = 1;
  sigset_t stop;
  for (;;) {
    SetHandler(sig, SIG_DFL);
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    SetHandler(sig, OnStop);
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground < 0 || foreground == getpgrp()) break;  // no terminal any more: nothing to wait for
    sig = SIGTTOU;
  }
  TakeTerminalAgain();
}

// Stopped by Ctrl-Z, or by SIGTSTP, SIGTTIN or SIGTTOU from outside: the
// terminal is given back for the time being and taken again when the
// process goes on in the foreground. Where nothing could resume it (an
// orphaned process group, where the kernel drops the stop), the stop is not
// taken at all: the terminal stays the game's, so no key typed meanwhile
// can be read in line mode as a signal.
void OnStop(int sig) {
  if (!g_canStop) return;
  int savedErrno = errno;
  StopWithTerminalGivenBack(sig);
  errno = savedErrno;
}

// Continued after a stop the program did not see coming (SIGSTOP): raw
// mode and the alternate screen again, if it is in the foreground, and
// whatever the terminal showed meanwhile is redrawn whole. After its own
// stops the stopping handler takes the terminal back itself.
void OnContinue(int) {
  int savedErrno = errno;
  if (!g_givenBack && InForeground()) TakeTerminalAgain();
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

}  // namespace

StatusQueryState& TerminalStatus() { return g_status; }

void EnterTerminalMode(const TerminalModeOptions& options) {
  if (g_entered) return;
  g_options = options;
  if (tcgetattr(STDIN_FILENO, &g_savedTermios) != 0) throw ProgramExit{1, "sinometer: cannot read the terminal's settings"};
  g_rawTermios = g_savedTermios;
  // Input: no CR to NL (Enter reads as 13), no flow control (Ctrl-S and
  // Ctrl-Q are keys), no break signal, all eight bits (UTF-8).
  g_rawTermios.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF | PARMRK);
  // Output: sent as it stands; the writer places the cursor itself.
  g_rawTermios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_rawTermios.c_cflag |= CS8;
  // Local: no echo, no line editing, no literal-next. Of the keys that send
  // signals only Ctrl-Z keeps its own (it suspends, as in every terminal
  // program): Ctrl-C reads as 3 and Ctrl-\ as 28, and the queues are not
  // flushed when Ctrl-Z stops the program, so no frame is cut off and no
  // typed-ahead key is lost.
  g_rawTermios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  g_rawTermios.c_lflag |= ISIG | NOFLSH;
  g_rawTermios.c_cc[VINTR] = _POSIX_VDISABLE;
  g_rawTermios.c_cc[VQUIT] = _POSIX_VDISABLE;
  // Where no shell could resume the game, Ctrl-Z is the key it is on the
  // PC (26) and never a stop.
  g_canStop = ProcessGroupCanBeResumed() ? 1 : 0;
  if (!g_canStop) g_rawTermios.c_cc[VSUSP] = _POSIX_VDISABLE;
  g_rawTermios.c_cc[VMIN] = 1;
  g_rawTermios.c_cc[VTIME] = 0;

  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;

  // The handlers come first, so that no signal can leave the terminal in
  // raw mode. Typed-ahead keys are kept (TCSANOW does not flush input).
  ForEachFatalSignal([](int sig) { SetHandler(sig, OnFatalSignal); });
  {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnFileSizeSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGXFSZ, &sa, nullptr);
  }
  for (int sig : StopSignals) SetHandler(sig, OnStop);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGINT, OnInterrupt);
  SetHandler(SIGPIPE, SIG_IGN);  // a write to a vanished terminal fails instead

  // Started in the background, the program stops here (SIGTTOU, its
  // handler) until it is brought to the foreground; the settings are then
  // set again.
  while (tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTermios) != 0 && errno == EINTR) {
  }
  g_entered = true;
  g_active = 1;
  g_givenBack = 0;
  // The terminal is asked for its cursor's shape before it is set, and
  // answers in turn (before the answer to any status query sent later).
  if (g_options.cursorShape) {
    g_status.shapeOwed.store(true);
    SignalSafeWrite(CursorShapeQuery, sizeof CursorShapeQuery - 1);
  }
  WriteEnterSequence();
}

void RequestWindowSize(int rows, int columns, int fromRows, int fromColumns) {
  if (!g_active || g_askedRows > 0) return;
  char request[32];
  const int n = std::snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows, columns);
  const int back = std::snprintf(g_sizeBack, sizeof g_sizeBack, "\x1b[8;%d;%dt", fromRows, fromColumns);
  if (n <= 0 || back <= 0) return;
  g_askedRows = rows;
  g_askedColumns = columns;
  g_sizeBackLength = static_cast<size_t>(back);
  SignalSafeWrite(request, static_cast<size_t>(n));
}

void LeaveTerminalMode() {
  if (!g_entered) return;
  g_entered = false;
  if (g_active && !g_givenBack) {
    DrainOwedAnswers();
    g_active = 0;
    WriteLeaveSequence();  // errors ignored: the terminal may be gone
    WriteSizeBack();
    // In the background the program stops here until it is in the
    // foreground again, and then gives the settings back.
    while (tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedTermios) != 0 && errno == EINTR) {
    }
  }
  g_active = 0;
  ForEachFatalSignal([](int sig) { SetHandler(sig, SIG_DFL); });
  SetHandler(SIGXFSZ, SIG_IGN);  // as main set it: a write past the limit fails
  for (int sig : StopSignals) SetHandler(sig, SIG_DFL);
  SetHandler(SIGCONT, SIG_DFL);
  SetHandler(SIGWINCH, SIG_DFL);
  SetHandler(SIGINT, SIG_DFL);
}

void AbandonTerminal() { g_active = 0; }

int TerminalEraseCharacter() { return g_savedTermios.c_cc[VERASE]; }

void NoteReportedCursorShape(int shape) {
  g_status.shapeOwed.store(false);
  if (shape < 0 || shape > 6) return;
  g_restoreCursorShape.store(shape);
  g_shapeReported.store(true);
  if (g_active && !g_givenBack) SetPcCursorShape();
}

bool TakeResizeNote() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool TakeInterruptNote() {
  if (!g_interrupted) return false;
  g_interrupted = 0;
  return true;
}

int WakeFd() { return g_wakePipe[0]; }

void DrainWake() {
  if (g_wakePipe[0] < 0) return;
  char sink[64];
  while (::read(g_wakePipe[0], sink, sizeof sink) > 0) {
  }
}

}  // namespace snm
