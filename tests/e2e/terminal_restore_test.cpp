// The terminal as the program leaves it: after a normal end and after every
// signal that ends it, the terminal is back in the mode it had before, with
// the cursor shown and the main screen back; after a hangup the program is
// gone at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <vterm.h>

#include <map>

#include "harness.h"

namespace e2e {
namespace {

// The crash signals leave no core file behind in the test folders.
void NoCoreFiles() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// The settings a fresh pseudo-terminal starts with, which the program found
// and must give back.
termios FreshTerminalModes() {
  int master = -1, slave = -1;
  termios t{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(slave);
    close(master);
  }
  return t;
}

// restoredShape: the cursor's shape the program puts back, the one the
// terminal reported or its default (0); ShapeLeftAlone where the terminal
// (xterm-256color, which does not report it here) is not given the PC's.
void ExpectTerminalAsBefore(Session& s, int restoredShape = ShapeLeftAlone) {
  const termios before = FreshTerminalModes();
  const termios after = s.terminalModes();
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "local modes (line mode, echo, signals)";
  EXPECT_EQ(after.c_iflag, before.c_iflag) << "input modes";
  EXPECT_EQ(after.c_oflag, before.c_oflag) << "output modes";
  EXPECT_EQ(after.c_cflag, before.c_cflag) << "control modes";
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0) << "control characters";
  EXPECT_FALSE(s.altScreen()) << "the main screen is back";
  EXPECT_TRUE(s.cursorVisible()) << "the cursor is shown";
  const std::string& raw = s.raw();
  const size_t enter = raw.rfind("\x1b[?1049h");
  ASSERT_NE(enter, std::string::npos) << "the alternate screen was never used";
  const size_t leave = raw.find("\x1b[?1049l", enter);
  ASSERT_NE(leave, std::string::npos) << "the alternate screen was not left";
  // Auto-wrap, which the screen writer turns off, is on again, and the
  // colours are reset before the main screen comes back; so are the
  // keypad's mode and Meta.
  EXPECT_NE(raw.find("\x1b[?7h", enter), std::string::npos) << "auto-wrap stays off";
  EXPECT_NE(raw.find("\x1b[?1l\x1b>", enter), std::string::npos) << "the keypad stays in application mode";
  EXPECT_NE(raw.find("\x1b[?1036l\x1b[?1036r", enter), std::string::npos) << "Meta stays as the game set it";
  EXPECT_NE(raw.find("\x1b[0m", enter), std::string::npos) << "colours not reset";
  // The PC's cursor while the game had the terminal, the terminal's own
  // shape once it is given back.
  EXPECT_EQ(CursorShapeFaults(raw, restoredShape), "");
}

// A terminal that answers the status query, as real ones do: the program
// need not wait for an answer on its way out.
SessionOptions Answering(SessionOptions o) {
  o.answerStatusAfterMs = 0;
  return o;
}

TEST(TerminalRestore, AfterTheNormalEnd) {
  // An empty folder: the menu offers no test, and ESC there leads to the
  // exit screen and the normal end.
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  EXPECT_TRUE(s.altScreen());
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send(keys::Esc);
  ASSERT_NE(s.waitForTextAnywhere("Press any key for DOS"), 0) << s.screenText();
  s.send("x");
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectTerminalAsBefore(s);
}

struct SignalCase {
  int sig;
  const char* name;
};

// The signal ends the program with that signal (so a shell sees how it
// ended), and the terminal is left as the program found it.
void ExpectEndedBySignal(Session& s, int sig) {
  s.signal(sig);
  const int status = s.waitExit();
  ASSERT_NE(status, -1) << "still running";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  ExpectTerminalAsBefore(s);
}

// Every signal whose default action ends the program, but SIGINT (the
// break) and SIGPIPE (ignored: a write to a vanished terminal fails).
const SignalCase EndingSignals[] = {
    {SIGTERM, "SIGTERM"},     {SIGHUP, "SIGHUP"},       {SIGQUIT, "SIGQUIT"},     {SIGSEGV, "SIGSEGV"},
    {SIGABRT, "SIGABRT"},     {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},       {SIGILL, "SIGILL"},
    {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},     {SIGALRM, "SIGALRM"},     {SIGVTALRM, "SIGVTALRM"},
    {SIGPROF, "SIGPROF"},     {SIGXCPU, "SIGXCPU"},     {SIGSYS, "SIGSYS"},       {SIGTRAP, "SIGTRAP"},
    {SIGPWR, "SIGPWR"},       {SIGSTKFLT, "SIGSTKFLT"}, {SIGIO, "SIGIO"},         {SIGXFSZ, "SIGXFSZ"},
    {SIGRTMIN, "SIGRTMIN"},   {SIGRTMAX, "SIGRTMAX"},
};

// Each signal ends the program with that signal (so a shell sees how it
// ended) and leaves the terminal as it found it. An uncaught exception ends
// in std::terminate and abort(), which raises SIGABRT: the same way out as
// the SIGABRT here.
TEST(TerminalRestore, AfterEachEndingSignalOnAWaitingScreen) {
  NoCoreFiles();
  for (const SignalCase& c : EndingSignals) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session s(Answering(InFolder(dir)));
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    ExpectEndedBySignal(s, c.sig);
  }
}

// The same while the intro keeps the output busy: the signal may come in the
// middle of a frame, even inside an escape sequence, and the terminal still
// ends in its normal mode.
TEST(TerminalRestore, AfterEachEndingSignalDuringTheIntro) {
  NoCoreFiles();
  for (const SignalCase& c : EndingSignals) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session s(InFolder(dir, {}));
    // Frames are coming once something beyond the first clear has arrived.
    ASSERT_TRUE(s.waitFor([&] { return s.raw().size() > 4096; })) << "no intro frames";
    ExpectEndedBySignal(s, c.sig);
  }
}

// The control: SIGKILL gives the program no chance, and the checks above
// see the terminal left in raw mode on the alternate screen.
TEST(TerminalRestore, TheChecksSeeATerminalLeftBehindBySigkill) {
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.signal(SIGKILL);
  const int status = s.waitExit();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_NE(s.terminalModes().c_lflag, FreshTerminalModes().c_lflag);
  EXPECT_TRUE(s.altScreen());
}

// The normal end from the title: the menu, Esc, the farewell screen, a key.
// Returns the wait status.
int EndFromTheTitle(Session& s, int timeoutMs = 5000) {
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:", timeoutMs)) << s.screenText();
  s.send(keys::Esc);
  EXPECT_NE(s.waitForTextAnywhere("Press any key for DOS", timeoutMs), 0) << s.screenText();
  s.send("x");
  return s.waitExit(timeoutMs);
}

// Over a slow link the answers to the status query come late. However the
// program ends, it waits for the answer still on its way, so that none
// reaches the shell as typed text.
TEST(TerminalRestore, NoAnswerToTheStatusQueryIsLeftForTheShell) {
  struct Way {
    const char* name;
    std::function<int(Session&)> end;  // returns the wait status
  };
  const Way ways[] = {
      {"SIGTERM during the intro",
       [](Session& s) {
         s.signal(SIGTERM);
         return s.waitExit();
       }},
      {"the normal end, soon after the intro",
       [](Session& s) {
         s.send(keys::Enter);
         EXPECT_TRUE(s.waitForText(2, "WELCOME TO THE", 10000)) << s.screenText();
         return EndFromTheTitle(s, 10000);
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    SessionOptions o = InFolder(dir, {});
    o.answerStatusAfterMs = 500;
    o.keepTerminalOpen = true;
    Session s(o);
    // Three queries: the later ones are sent to a terminal known to answer.
    ASSERT_TRUE(s.waitFor([&] { return s.statusQueries() >= 3; }, 10000)) << "the fire is not paced";
    const int status = w.end(s);
    ASSERT_NE(status, -1) << "still running";
    s.pump(700);  // any answer still owed arrives
    ExpectTerminalAsBefore(s);
    EXPECT_EQ(s.leftoverInput(), "");
  }
}

// A job-control shell in a few lines of Python: it starts the game as a job
// of its own (a process group of its own, in the foreground unless it is
// started in the background), and each time the job stops (the stops
// counted in `stops`) it takes the terminal and runs onStop, Python lines
// indented for their place, which say so and let the job go on.
std::string JobControlShell(const std::string& onStop, bool startedInTheBackground = false) {
  return R"(
import os, signal, sys, time
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
)" + std::string(startedInTheBackground ? "" : "    os.tcsetpgrp(0, os.getpgrp())\n") +
         R"(    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
try:
    os.setpgid(pid, pid)
except OSError:
    pass
stops = 0
while True:
    _, status = os.waitpid(pid, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        stops += 1
        os.tcsetpgrp(0, os.getpgrp())
)" + onStop + R"(        continue
    sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
)";
}

// When the job stops the shell says "[stopped]" and, a moment later, gives
// the terminal back and lets the job go on, as `fg` would.
const std::string JobShell = JobControlShell(R"(        os.write(1, b"[stopped]\r\n")
        time.sleep(0.3)
        os.tcsetpgrp(0, pid)
        os.kill(pid, signal.SIGCONT)
)");

// The game in an empty folder, started by the shell.
SessionOptions UnderTheShell(const TempDir& dir, const std::string& shell) {
  SessionOptions o = InFolder(dir);
  o.wrapper = {"/usr/bin/python3", "-c", shell};
  return o;
}

// Where the raw output from `from` on shows the terminal given back before
// the shell's `mark` and taken again after it.
bool GivenBackAroundTheMark(const Session& s, size_t from, const std::string& mark) {
  const size_t left = s.raw().find("\x1b[?1049l", from);
  const size_t marked = s.raw().find(mark, from);
  return left != std::string::npos && marked != std::string::npos && left < marked &&
         s.raw().find("\x1b[?1049h", marked) != std::string::npos;
}

// Under a job-control shell Ctrl-Z suspends, as in every terminal program:
// the terminal is given back while the game is stopped and taken again, the
// screen drawn anew, when it goes on; Ctrl-Z is no key there.
TEST(TerminalRestore, CtrlZUnderAJobControlShellSuspendsTheGame) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 to play the shell";
  TempDir dir;
  Session s(UnderTheShell(dir, JobShell));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  const size_t before = s.raw().size();
  s.send("\x1a");
  ASSERT_TRUE(s.waitFor([&] { return GivenBackAroundTheMark(s, before, "[stopped]"); }))
      << "the terminal was not given back while stopped and taken again";
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  EXPECT_TRUE(s.altScreen());
  s.pump(200);
  EXPECT_NE(s.rowText(2).find("WELCOME TO THE"), std::string::npos) << "Ctrl-Z went on to the menu";
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
}

// --- The cursor's shape -------------------------------------------------------

// The PC's blinking underline while the game runs, in a terminal that takes
// DECSCUSR; on the way out the shape the terminal reported when asked at the
// start, on every way out. A terminal that does not answer gets its default
// back (the checks above, on each way out).
TEST(TerminalCursor, TheShapeTheTerminalReportedIsPutBackOnEveryWayOut) {
  NoCoreFiles();
  struct Way {
    const char* name;
    std::function<int(Session&)> end;  // returns the wait status
    bool underJobShell = false;  // where Ctrl-Z stops the game
  };
  // The answer to the shape query is on its way when the title stands; a
  // signal that came before the game had read it would find no shape to
  // put back. Input is read in order, so once a key sent after the answer
  // has been taken, the answer has been read too.
  const auto answerRead = [](Session& s) {
    s.send(keys::Enter);
    EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  };
  const Way ways[] = {
      {"the normal end", [](Session& s) { return EndFromTheTitle(s); }},
      {"SIGTERM",
       [&](Session& s) {
         answerRead(s);
         s.signal(SIGTERM);
         return s.waitExit();
       }},
      {"SIGSEGV",
       [&](Session& s) {
         answerRead(s);
         s.signal(SIGSEGV);
         return s.waitExit();
       }},
      {"Ctrl-Z, then the normal end",
       [](Session& s) {
         const size_t before = s.raw().size();
         s.send("\x1a");
         EXPECT_TRUE(s.waitFor([&] { return s.raw().find("\x1b[?1049h", before) != std::string::npos; }));
         EXPECT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
         EXPECT_TRUE(s.waitFor([&] { return s.cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }))
             << "the PC's cursor again";
         // The session is the shell's: the game ends its own way.
         return EndFromTheTitle(s);
       },
       true},
      {"Ctrl-C at the small window's notice",
       [&](Session& s) {
         answerRead(s);
         s.resize(24, 80);
         EXPECT_NE(s.waitForTextAnywhere("Ctrl-C"), 0) << s.screenText();
         s.send(keys::CtrlC);
         return s.waitExit();
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.cursorShapeAnswer = "\x1bP1$r6 q\x1b\\";  // a steady bar
    if (w.underJobShell) o.wrapper = {"/usr/bin/python3", "-c", JobShell};
    Session s(o);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    EXPECT_EQ(s.cursorShapeQueries(), 1);
    // The PC's cursor is set once the terminal's own shape has been read,
    // which may be just after the title is drawn.
    EXPECT_TRUE(s.waitFor([&] { return s.cursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }))
        << "the shape is " << s.cursorShape();
    EXPECT_TRUE(s.cursorBlink());
    ASSERT_NE(w.end(s), -1) << "still running";
    ExpectTerminalAsBefore(s, 6);
    EXPECT_EQ(s.cursorShape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
    EXPECT_FALSE(s.cursorBlink());
  }
}

// The terminal family is judged from TERM and the environment: the Linux
// console, which has a cursor control of its own, is sent neither the
// query nor a shape; VTE and Windows Terminal are known by their own
// variables whatever TERM says.
TEST(TerminalCursor, OnlyATerminalThatTakesTheShapeIsSentIt) {
  struct Row {
    std::map<std::string, std::string> env;
    bool shaped;
  };
  const Row rows[] = {
      {{{"TERM", "linux"}}, false},
      {{{"TERM", "vt100"}}, false},
      {{{"TERM", "vt100"}, {"VTE_VERSION", "7600"}}, true},
      {{{"TERM", "ansi"}, {"WT_SESSION", "1b5e0f1c"}}, true},
      {{{"TERM", "tmux-256color"}}, true},
      {{{"TERM", "xterm-kitty"}}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.env.at("TERM") + (r.env.size() > 1 ? " and " + r.env.rbegin()->first : ""));
    TempDir dir;
    SessionOptions o = InFolder(dir);
    o.env = r.env;
    Session s(o);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    s.signal(SIGTERM);
    ASSERT_NE(s.waitExit(), -1);
    EXPECT_EQ(s.cursorShapeQueries(), r.shaped ? 1 : 0);
    if (r.shaped)
      EXPECT_EQ(CursorShapeFaults(s.raw(), 0), "");
    else
      EXPECT_EQ(CursorShapesSent(s.raw()), std::vector<int>{});
  }
}

// The game under the job shell: the shell's only child.
pid_t GameUnderTheShell(Session& s) {
  pid_t game = -1;
  s.waitFor([&] {
    std::ifstream children("/proc/" + std::to_string(s.pid()) + "/task/" + std::to_string(s.pid()) + "/children");
    return static_cast<bool>(children >> game);
  });
  return game;
}

// SIGTTIN and SIGTTOU, sent from outside under a job-control shell, stop
// the game as Ctrl-Z does: the terminal given back first, taken again and
// the screen drawn anew when it goes on.
TEST(TerminalRestore, SigttinAndSigttouFromOutsideStopTheGameAsCtrlZDoes) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 to play the shell";
  for (int sig : {SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    Session s(UnderTheShell(dir, JobShell));
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    const pid_t game = GameUnderTheShell(s);
    ASSERT_GT(game, 0);
    const size_t before = s.raw().size();
    kill(game, sig);
    ASSERT_TRUE(s.waitFor([&] { return GivenBackAroundTheMark(s, before, "[stopped]"); }))
        << "the terminal was not given back while stopped and taken again";
    const size_t stopped = s.raw().find("[stopped]", before);
    EXPECT_NE(s.raw().find("\x1b[?1h", stopped), std::string::npos) << "the keypad's mode not set again";
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    EXPECT_TRUE(s.altScreen());
    EXPECT_EQ(s.terminalModes().c_lflag & ICANON, 0u) << "no raw mode again";
    s.send(keys::Enter);
    EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  }
}

// A shell that, at the first stop, lets the game go on in the background
// (`bg`) and, at the next, brings it to the foreground (`fg`).
const std::string BackgroundShell = JobControlShell(R"(        if stops == 1:
            os.write(1, b"[stopped]\r\n")
            time.sleep(0.2)
            os.write(1, b"[bg]\r\n")
            os.kill(pid, signal.SIGCONT)
        else:
            os.write(1, b"[stopped again]\r\n")
            time.sleep(0.2)
            os.write(1, b"[fg]\r\n")
            os.tcsetpgrp(0, pid)
            os.kill(pid, signal.SIGCONT)
)");

// Continued in the background, the game does not take the terminal (which
// would stop it again on SIGTTOU, and draw over the shell): it stops again
// as a background job, and takes the terminal once it is in the foreground.
TEST(TerminalRestore, ContinuedInTheBackgroundTheGameWaitsForTheForeground) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 to play the shell";
  TempDir dir;
  Session s(UnderTheShell(dir, BackgroundShell));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  const size_t before = s.raw().size();
  s.send("\x1a");
  ASSERT_TRUE(s.waitFor([&] { return GivenBackAroundTheMark(s, before, "[fg]"); }, 8000))
      << "the terminal was not taken again in the foreground";
  const size_t bg = s.raw().find("[bg]", before);
  const size_t again = s.raw().find("[stopped again]", before);
  const size_t fg = s.raw().find("[fg]", before);
  ASSERT_TRUE(bg != std::string::npos && again != std::string::npos && bg < again && again < fg)
      << "the game did not stop again in the background";
  const std::string inBackground = s.raw().substr(bg, fg - bg);
  EXPECT_EQ(inBackground.find("\x1b[?1049h"), std::string::npos) << "the terminal was taken in the background";
  EXPECT_EQ(inBackground.find("WELCOME"), std::string::npos) << "the game drew over the shell";
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
}

// A shell that starts the game in the background (`sinometer &`) and
// brings it to the foreground once it has stopped for the terminal.
const std::string StartInTheBackgroundShell = JobControlShell(R"(        os.write(1, b"[stopped]\r\n")
        time.sleep(0.2)
        os.write(1, b"[fg]\r\n")
        os.tcsetpgrp(0, pid)
        os.kill(pid, signal.SIGCONT)
)", true);

// Started in the background, the game stops as it takes the terminal, and
// takes it whole (raw mode too) once it is brought to the foreground.
TEST(TerminalRestore, StartedInTheBackgroundTheGameTakesTheTerminalInTheForeground) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3 to play the shell";
  TempDir dir;
  Session s(UnderTheShell(dir, StartInTheBackgroundShell));
  ASSERT_TRUE(s.waitFor([&] { return s.raw().find("[fg]") != std::string::npos; })) << s.raw();
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.pump(200);
  EXPECT_EQ(s.terminalModes().c_lflag & (ICANON | ECHO), 0u) << "no raw mode";
  s.send("x");  // a key without Enter: raw mode
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
}

// Answers the terminal owes when the game ends at once (here a SIGTERM
// before the game has read any input) are waited for and read, a slow
// terminal's too: none is left for the shell, and the shape the terminal
// reported is the one put back.
TEST(TerminalRestore, AnswersOwedAtTheEndAreReadAndTheReportedShapeIsPutBack) {
  TempDir dir;
  SessionOptions o = InFolder(dir);
  o.env = {{"TERM", "tmux-256color"}};  // whose default is its user's: the PC's shape set at once
  o.answerStatusAfterMs = 400;
  o.cursorShapeAnswer = "\x1bP1$r6 q\x1b\\";
  o.cursorShapeAnswerAfterMs = 400;
  o.keepTerminalOpen = true;
  Session s(o);
  ASSERT_TRUE(s.waitFor([&] { return s.altScreen() && s.statusQueries() >= 1; })) << s.screenText();
  ASSERT_EQ(s.cursorShapeQueries(), 1) << "the shape query goes out before the first status query";
  s.signal(SIGTERM);
  ASSERT_NE(s.waitExit(), -1) << "still running";
  s.pump(600);  // any answer still owed arrives
  ExpectTerminalAsBefore(s, 6);
  EXPECT_EQ(s.leftoverInput(), "");
}

// The terminal's answer to the shape query is taken whole or dropped whole:
// hostile answers (an ESC, a BEL or a non-ASCII byte inside, the 8-bit
// form, one far too long) choose nothing on the title, and one without its
// terminator does not swallow the key typed after it.
TEST(TerminalCursor, AnAnswerToTheShapeQueryNeverBecomesKeys) {
  const std::string answers[] = {
      "\x1bP1$r2\x1b[B\r q\x1b\\",
      "\x1bP1$r2\a\rq\x1b\\",
      "\x1bP1$r2\xc3\xa9\r q\x1b\\",
      "\x90" "1$r2\x1b[B\r\x9c",
      "\x1bP1$r" + std::string(40, '2') + "h q\x1b\\",
      "\x1bP1$r2 q",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(testing::PrintToString(answer));
    TempDir dir;
    SessionOptions o = Answering(InFolder(dir));
    o.env = {{"TERM", "tmux-256color"}};
    o.cursorShapeAnswer = answer;
    Session s(o);
    ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
    s.pump(300);
    EXPECT_NE(s.rowText(2).find("WELCOME TO THE"), std::string::npos) << "the answer was keys\n" << s.screenText();
    s.send("x");
    EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << "the key was lost\n" << s.screenText();
  }
}

// Ctrl-Z suspends where a job-control shell can resume the game. In the
// harness the game leads its session, as under `tmux new-session sinometer`
// or `ssh -t host sinometer`: its process group is orphaned and nothing
// could resume it, so Ctrl-Z is the key it is on the PC (26), the terminal
// is never given back, and the title takes it as any key.
TEST(TerminalRestore, CtrlZWhereNothingCanResumeTheGameIsAKeyAndTheTerminalStaysTheGames) {
  TempDir dir;
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  const size_t before = s.raw().size();
  s.send("\x1a");
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  EXPECT_EQ(s.raw().find("\x1b[?1049l", before), std::string::npos) << "the terminal was given back";
  EXPECT_TRUE(s.altScreen());
  EXPECT_EQ(s.terminalModes().c_lflag & ICANON, 0u) << "no line mode";
}

// There, a key that follows Ctrl-Z is a key of the game and never a signal:
// Ctrl-\ right after Ctrl-Z once could end the game with SIGQUIT, since the
// stop that the kernel then dropped had given the terminal back to line
// mode for a moment. Here during the intro, over a slow link.
TEST(TerminalRestore, CtrlZThenCtrlBackslashWhereNothingCanResumeTheGameEndsNothing) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files";
  SessionOptions o = InFolder(dir, {});  // the intro, which asks the status
  o.answerStatusAfterMs = 300;
  Session s(o);
  ASSERT_TRUE(s.waitFor([&] { return s.statusQueries() >= 2; }, 10000)) << "the fire is not paced";
  s.send("\x1a");
  s.pump(30);
  s.send("\x1c");
  s.pump(600);
  ASSERT_TRUE(s.running()) << "ended by Ctrl-\\";
  EXPECT_TRUE(s.altScreen());
  EXPECT_EQ(s.terminalModes().c_lflag & ICANON, 0u) << "no line mode";
  // The two were keys: the first ended the intro, the second the title.
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  s.send("1");  // the menu still takes its keys
  ASSERT_NE(s.waitForTextAnywhere("Would you like your answers hidden"), 0) << s.screenText();
}

// --- Hangup -------------------------------------------------------------------
//
// A hangup closes the terminal's master side, which the harness keeps open;
// so this case runs the program in a pseudo-terminal of its own.

long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// User and system time the process has used so far, in milliseconds.
long CpuMsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 3.. after the command name; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

struct HangupOutcome {
  bool exited = false;  // within the time allowed
  long msToExit = 0;
  long cpuMsAfterHangup = 0;
  int status = 0;
};

// Starts the program, waits until its output so far is `ready`, closes the
// master side and waits up to limitMs for the program to end.
HangupOutcome HangUpWhen(const TempDir& dir, const std::vector<std::string>& args,
                         const std::function<bool(const std::string&)>& ready, int limitMs) {
  HangupOutcome outcome;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const TempDir home;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return outcome;
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    UseHome(home.path());
    setenv("TERM", "xterm-256color", 1);
    std::vector<char*> argv{const_cast<char*>(SNM_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SNM_BINARY, argv.data());
    _exit(127);
  }
  std::string output;
  const long readyBy = NowMs() + 10000;
  while (!ready(output) && NowMs() < readyBy) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<size_t>(n));
    }
  }
  const long cpuBefore = CpuMsOf(pid);
  const long hungUp = NowMs();
  close(master);
  for (;;) {
    rusage usage{};
    const pid_t r = wait4(pid, &outcome.status, WNOHANG, &usage);
    if (r == pid) {
      outcome.exited = true;
      outcome.msToExit = NowMs() - hungUp;
      const long cpuTotal = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
      outcome.cpuMsAfterHangup = cpuTotal - cpuBefore;
      return outcome;
    }
    if (NowMs() - hungUp > limitMs) break;
    timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &outcome.status, 0);
  return outcome;
}

// A spinning program would use about all of the second it is given.
constexpr int HangupLimitMs = 1000;
constexpr long SpinningCpuMs = 250;

// The program ended within the limit, without spinning meanwhile.
void ExpectGoneAtOnce(const HangupOutcome& o) {
  ASSERT_TRUE(o.exited) << "still running " << HangupLimitMs << " ms after the hangup";
  EXPECT_LT(o.cpuMsAfterHangup, SpinningCpuMs) << "CPU time used after the hangup";
}

TEST(TerminalHangup, TheProgramWaitingForAKeyIsGoneWithinASecond) {
  TempDir dir;
  const HangupOutcome o = HangUpWhen(
      dir, {"/notitle"}, [](const std::string& out) { return out.find("WELCOME") != std::string::npos; },
      HangupLimitMs);
  ExpectGoneAtOnce(o);
}

TEST(TerminalHangup, TheProgramDrawingTheIntroIsGoneWithinASecond) {
  TempDir dir;
  // Frames are coming once more than a screenful has arrived.
  const HangupOutcome o = HangUpWhen(
      dir, {}, [](const std::string& out) { return out.size() > 4096; }, HangupLimitMs);
  ExpectGoneAtOnce(o);
}

}  // namespace
}  // namespace e2e
