// Runs the real program in a pseudo-terminal and reads its screen back
// through libvterm, a real terminal emulator: so the bytes the program sends
// a terminal are tested, not only what it meant to draw.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Copies a shipped question file in; false when it is not there.
  bool copyQuestionFile(const std::string& name) const;
  void copyAllQuestionFiles() const;
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

struct TermCell {
  uint32_t ch = 0;  // the Unicode code point; 0 for an erased cell
  bool blink = false;
  bool fgIsRgb = false;
  int fgIndex = -1;  // indexed colour 0..255
  uint8_t fgR = 0, fgG = 0, fgB = 0;
  bool bgIsRgb = false;
  int bgIndex = -1;
  uint8_t bgR = 0, bgG = 0, bgB = 0;
  bool bgDefault = false;
};

// Points HOME at the folder and drops XDG_DATA_HOME, in a child about to
// start the program: a game started outside a folder of question files
// makes its own folder under the home, and no test may touch the real one.
void UseHome(const std::string& home);

struct SessionOptions {
  int rows = 25;
  int cols = 80;
  std::string program = SNM_BINARY;
  std::vector<std::string> args;  // after the program name
  std::string dir;                // working folder
  // Set after HOME and XDG_DATA_HOME are pointed at the session's own home.
  std::map<std::string, std::string> env = {{"TERM", "xterm-256color"},
                                            {"COLORTERM", "truecolor"}};
  bool stdinIsTerminal = true;
  // A program with its arguments that runs the game (a tracer): the game's
  // path and arguments follow them.
  std::vector<std::string> wrapper;
  // Like a terminal, answer each status query (ESC [ 5 n) with ESC [ 0 n,
  // this long after reading it (as over a slow link); -1, as libvterm
  // does: never.
  int answerStatusAfterMs = -1;
  // Like xterm, answer the cursor shape query (DCS $ q SP q ST) with this
  // (ESC P 1 $ r 6 SP q ESC \ for a steady bar); empty, as libvterm here
  // does: never.
  std::string cursorShapeAnswer;
  // Send that answer this long after reading the query (as over a slow
  // link); 0: at once. Either answer waits for those to the queries before
  // it, as a terminal answers in turn (TerminalAnswers).
  int cursorShapeAnswerAfterMs = 0;
  // Like a terminal that allows window operations, take the window size
  // request (CSI 8 ; rows ; columns t) and resize.
  bool honourSizeRequest = false;
  // Like GNU screen, erase (CSI 2J, CSI K) in the terminal's own background
  // rather than the current one (no `bce`). libvterm erases in the current
  // one; the harness saves the pen and resets the background around each
  // erase.
  bool noBackgroundColorErase = false;
  // The terminal's erase character (termios VERASE) as the program finds
  // it; -1 leaves the pseudo-terminal's own (DEL).
  int eraseCharacter = -1;
  // Keep the terminal's own side open, so that what is left of its input
  // when the program has ended (what a shell would read next) can be read
  // with leftoverInput().
  bool keepTerminalOpen = false;
  // The program's address space limited to this many bytes (RLIMIT_AS); 0
  // leaves it as the tests' own.
  unsigned long long addressSpaceLimit = 0;
};

// A session of the program in that folder, with these arguments (by default
// /notitle: most tests start at the title).
inline SessionOptions InFolder(const TempDir& dir, std::vector<std::string> args = {"/notitle"}) {
  SessionOptions o;
  o.dir = dir.path();
  o.args = std::move(args);
  return o;
}

// The program's bytes as they come from the terminal, handed on in whole
// UTF-8 characters: libvterm decodes each write on its own, so a character
// split between two reads would show as replacement characters. The bytes
// of a character not yet complete wait for the next read.
class WholeCharacters {
 public:
  std::string take(const char* bytes, size_t n);

 private:
  std::string partial_;
};

// The answers of a terminal to the program's queries, the status query
// (ESC [ 5 n, answered ESC [ 0 n) and the cursor shape query (DCS $ q SP q
// ST), each given this long after the query was read. A terminal answers
// in turn, so the answers keep the order of the queries in the program's
// output, however its reads split it: a later answer waits for an earlier
// one, however soon it is due itself.
class TerminalAnswers {
 public:
  // statusAfterMs -1: the status query is never answered; an empty
  // shapeAnswer: nor is the shape query.
  TerminalAnswers(int statusAfterMs, std::string shapeAnswer, int shapeAfterMs);
  // The program's bytes, read at nowMs.
  void take(const char* bytes, size_t n, long nowMs);
  // The answers due at nowMs, in order, each given once.
  std::vector<std::string> due(long nowMs);
  // When the next answer is due; -1 when none is owed.
  long nextDueAt() const { return queue_.empty() ? -1 : queue_.front().dueAt; }

  int statusQueries() const { return statusQueries_; }
  int shapeQueries() const { return shapeQueries_; }
  // The most status queries read and not answered yet at once.
  int mostStatusQueriesOpen() const { return mostStatusOpen_; }

 private:
  int statusAfterMs_;
  std::string shapeAnswer_;
  int shapeAfterMs_;
  size_t statusMatched_ = 0;
  size_t shapeMatched_ = 0;
  int statusQueries_ = 0;
  int shapeQueries_ = 0;
  int statusOpen_ = 0;
  int mostStatusOpen_ = 0;
  struct Owed {
    long dueAt;
    std::string answer;
    bool status;  // the status query's answer
  };
  // The answers owed, in the order of the queries.
  std::vector<Owed> queue_;
};

class Session {
 public:
  explicit Session(const SessionOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void send(const std::string& bytes);
  // Reads what the program wrote for up to ms milliseconds.
  void pump(int ms);
  // Polls until the predicate holds or the time is up.
  bool waitFor(const std::function<bool()>& predicate, int timeoutMs = 5000);
  // Waits until the row (1-based) contains the text.
  bool waitForText(int row, const std::string& text, int timeoutMs = 5000);
  // Waits until any row contains the text; returns that row or 0.
  int waitForTextAnywhere(const std::string& text, int timeoutMs = 5000);
  // Waits until the menu has gone and question 1 is shown; returns its row
  // or 0.
  int waitForFirstQuestion(int timeoutMs = 5000);
  // Waits until a row begins with the text; returns that row or 0.
  int waitForRowStartingWith(const std::string& text, int timeoutMs = 5000);

  // The row's text as UTF-8, erased cells as blanks, 1-based.
  std::string rowText(int row);
  std::string screenText();
  TermCell cell(int column, int row);
  int cursorColumn();
  int cursorRow();
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  // The cursor as the emulator shows it: VTERM_PROP_CURSORSHAPE_BLOCK,
  // _UNDERLINE or _BAR_LEFT, and whether it blinks.
  int cursorShape() const { return cursorShape_; }
  bool cursorBlink() const { return cursorBlink_; }
  // How many cursor shape queries the program has sent.
  int cursorShapeQueries() const { return answers_.shapeQueries(); }

  // Waits for the program to end; returns the wait status, or -1 on time-out.
  int waitExit(int timeoutMs = 5000);
  bool running();
  void signal(int sig);
  void resize(int rows, int cols);
  // The terminal's line settings as the program left them.
  termios terminalModes();
  // The bytes sent to the program that it left unread (keepTerminalOpen).
  std::string leftoverInput();
  // How many status queries the program has sent.
  int statusQueries() const { return answers_.statusQueries(); }
  // The most status queries unanswered at once: sent by the program and
  // not yet answered by the harness (answerStatusAfterMs).
  int mostStatusQueriesOpen() const { return answers_.mostStatusQueriesOpen(); }
  // The window size requests the program sent, as "rows;columns", in order.
  const std::vector<std::string>& sizeRequests() const { return sizeRequests_; }

  const std::string& raw() const { return raw_; }
  pid_t pid() const { return pid_; }
  // The session's HOME, fresh and empty at its start.
  const TempDir& home() const { return home_; }

  // vterm callbacks
  void setCursorVisible(bool v) { cursorVisible_ = v; }
  void setAltScreen(bool v) { altScreen_ = v; }
  void setCursorShape(int shape) { cursorShape_ = shape; }
  void setCursorBlink(bool v) { cursorBlink_ = v; }

 private:
  void feed(const char* bytes, size_t n);
  TempDir home_;
  void sendDueAnswers();
  int master_ = -1;
  int slave_ = -1;  // kept open with keepTerminalOpen
  TerminalAnswers answers_;
  int cursorShape_ = 0;
  bool cursorBlink_ = false;
  bool honourSizeRequest_ = false;
  bool noBackgroundColorErase_ = false;
  std::string sizeRequestSeen_;  // the bytes of a size request so far
  std::vector<std::string> sizeRequests_;
  void watchSizeRequests(const char* bytes, size_t n);
  WholeCharacters wholeCharacters_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
  int rows_, cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int cursorRow_ = 0, cursorCol_ = 0;
  friend int MoveCursorCallback(int, int, int, void*);
  friend struct Callbacks;

 public:
  void setCursor(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
  }
};

// Keys as a terminal sends them.
namespace keys {
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1b";
inline const std::string Up = "\x1b[A";
inline const std::string CtrlC = "\x03";
}  // namespace keys

// The cursor shapes the program set with DECSCUSR (CSI Ps SP q), in order.
std::vector<int> CursorShapesSent(const std::string& raw);
// Checks the cursor's shape over the whole session: each time the program
// takes the terminal (the alternate screen) it sets the PC's blinking
// underline, 3, and each time it gives the terminal back (the main screen)
// it puts back `restored` (the shape the terminal reported, or 0, its
// default), once. With ShapeLeftAlone, no shape is ever set (a terminal
// whose default is not its user's, and which did not report its shape).
// Returns what is wrong, or "".
constexpr int ShapeLeftAlone = -1;
std::string CursorShapeFaults(const std::string& raw, int restored);

// Whether the program wrote the text after leaving the alternate screen for
// the last time: on the normal screen, which the player goes back to.
bool OnTheNormalScreen(const Session& s, const std::string& text);

// The PC colour of an RGB cell colour, or -1.
int PcColorOfRgb(uint8_t r, uint8_t g, uint8_t b);
// The foreground's PC colour 0..15 of a cell, whatever the colour mode.
int PcForeground(const TermCell& cell);

}  // namespace e2e
