#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace e2e {

// --- TempDir ------------------------------------------------------------------

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "snm-e2e-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so it needs a writable buffer that ends
  // in a null byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

// Errors land in ec and are dropped, since an exception leaving a destructor would end the whole
// test program.
TempDir::~TempDir() {
  std::error_code ec;
  // Permission changes made by a test must not keep the folder alive.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// False only tells that the source does not exist; a copy that fails throws. A file of that name
// already in the folder is replaced.
bool TempDir::copyQuestionFile(const std::string& name) const {
  fs::path source = fs::path(SNM_QUESTIONS_DIR) / name;
  if (!fs::exists(source)) return false;
  fs::copy_file(source, fs::path(path_) / name, fs::copy_options::overwrite_existing);
  return true;
}

// The results are not looked at, so a question file that does not exist is passed over without a
// word.
void TempDir::copyAllQuestionFiles() const {
  for (const char* name : {"Pur100M.tes", "Pur100F.tes", "Pur200.tes", "Pur400.tes", "Pur500.tes",
                           "Pur1000.tes", "Pur1500.tes"})
    copyQuestionFile(name);
}

// Binary mode keeps line ends as given, and old contents are dropped. The stream closes on return,
// so a program started afterwards sees all the bytes.
void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, just like an empty file; exists tells the
// two apart.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const { return fs::exists(file(name)); }

// Changes the environment of the process that calls it. XDG_DATA_HOME has to go too, as a program
// that honours it would look there and not below HOME.
void UseHome(const std::string& home) {
  setenv("HOME", home.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
}

// --- TerminalAnswers ------------------------------------------------------------

TerminalAnswers::TerminalAnswers(int statusAfterMs, std::string shapeAnswer, int shapeAfterMs)
    : statusAfterMs_(statusAfterMs), shapeAnswer_(std::move(shapeAnswer)), shapeAfterMs_(shapeAfterMs) {}

namespace {

// Steps the match of query against the byte; true when the byte completes it.
bool Matches(const std::string_view query, size_t& matched, char c) {
  if (c != query[matched]) {
    // The byte that breaks a match may itself begin the query: in ESC ESC [5n the second ESC sets
    // the count back to 1, and the query is still found.
    matched = c == query[0] ? 1 : 0;
    return false;
  }
  if (++matched < query.size()) return false;
  matched = 0;
  return true;
}

}  // namespace

// The match counts live in the object, so a query split between two reads is still recognised.
// Both queries are matched side by side against each byte.
void TerminalAnswers::take(const char* bytes, size_t n, long nowMs) {
  static constexpr std::string_view StatusQuery = "\x1b[5n";
  static constexpr std::string_view ShapeQuery = "\x1bP$q q\x1b\\";
  // One pass over the bytes, so that each answer is queued where its query
  // ends.
  for (size_t i = 0; i < n; ++i) {
    if (Matches(StatusQuery, statusMatched_, bytes[i])) {
      ++statusQueries_;
      // statusOpen_ counts the status queries still without an answer and mostStatusOpen_ keeps
      // its peak: three queries before the first answer leaves make it 3.
      mostStatusOpen_ = std::max(mostStatusOpen_, ++statusOpen_);
      // A negative delay means that status queries are never answered, so statusOpen_ then only
      // grows.
      if (statusAfterMs_ >= 0) queue_.push_back({nowMs + statusAfterMs_, "\x1b[0n", true});
    }
    if (Matches(ShapeQuery, shapeMatched_, bytes[i])) {
      ++shapeQueries_;
      // An empty shape answer means silence. A negative delay counts as 0 here, unlike for the
      // status answer.
      if (!shapeAnswer_.empty()) queue_.push_back({nowMs + std::max(shapeAfterMs_, 0), shapeAnswer_, false});
    }
  }
}

// Stops at the first answer not yet due, so answers leave in the order of their queries. With a
// status answer due at 500 queued before a shape answer due at 100, nothing leaves at 200 and both
// leave at 500.
std::vector<std::string> TerminalAnswers::due(long nowMs) {
  std::vector<std::string> answers;
  size_t taken = 0;
  while (taken < queue_.size() && queue_[taken].dueAt <= nowMs) {
    if (queue_[taken].status) --statusOpen_;
    answers.push_back(queue_[taken++].answer);
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(taken));
  return answers;
}

// --- Session ------------------------------------------------------------------

namespace {

// The position is stored as libvterm gives it, from 0; cursorColumn and cursorRow add the 1. The
// user pointer is the Session handed over with the callbacks.
int OnMoveCursor(VTermPos pos, VTermPos, int visible, void* user) {
  auto* s = static_cast<Session*>(user);
  s->setCursor(pos.row, pos.col);
  s->setCursorVisible(visible != 0);
  return 1;
}

// The value is a union, so each property must read the member of its own type: a number for the
// shape, a boolean for the others.
int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* s = static_cast<Session*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) s->setCursorVisible(val->boolean != 0);
  if (prop == VTERM_PROP_ALTSCREEN) s->setAltScreen(val->boolean != 0);
  if (prop == VTERM_PROP_CURSORSHAPE) s->setCursorShape(val->number);
  if (prop == VTERM_PROP_CURSORBLINK) s->setCursorBlink(val->boolean != 0);
  return 1;
}

// The slots go by position: the third is the cursor move, the fourth the terminal property.
// libvterm skips those that are null.
const VTermScreenCallbacks ScreenCallbacks = {
    nullptr, nullptr, OnMoveCursor, OnSetTermProp, nullptr, nullptr, nullptr, nullptr};

// Lead byte first, then six bits in each further byte. U+2500 becomes E2 94 80: 2 from the top
// bits, 0x14 from the middle ones, 0 from the last.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The steady clock keeps deadlines right when the system time is changed. Its values mean
// something only when compared with each other.
long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Session::Session(const SessionOptions& options)
    : answers_(options.answerStatusAfterMs, options.cursorShapeAnswer, options.cursorShapeAnswerAfterMs),
      honourSizeRequest_(options.honourSizeRequest),
      noBackgroundColorErase_(options.noBackgroundColorErase),
      rows_(options.rows),
      cols_(options.cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  // The callbacks go in before the reset, since the reset reports the cursor's visibility, blink
  // and shape through them.
  vterm_screen_set_callbacks(screen_, &ScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // Given to forkpty so that the program finds the same size as the libvterm screen from its first
  // moment.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // The child leaves through _exit, which runs none of the exit handlers it inherited from the
    // test program. The folder changes before execv, so a relative program path is resolved from
    // options.dir.
    if (!options.dir.empty() && chdir(options.dir.c_str()) != 0) _exit(127);
    UseHome(home_.path());
    // The terminal's family is told by TERM and these; the tests' own
    // terminal must not lend its.
    unsetenv("VTE_VERSION");
    unsetenv("WT_SESSION");
    unsetenv("TMUX");
    unsetenv("STY");
    // Comes after the clearing above, so a test can set any of those variables again, HOME
    // included.
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    // Must happen while standard input is still the terminal, so before it may be swapped for
    // /dev/null. Negative leaves the erase character as it is.
    if (options.eraseCharacter >= 0) {
      termios t{};
      tcgetattr(STDIN_FILENO, &t);
      t.c_cc[VERASE] = static_cast<cc_t>(options.eraseCharacter);
      tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    // Only descriptor 0 is replaced; output and errors still go to the terminal.
    if (!options.stdinIsTerminal) {
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    }
    // Resource limits survive execv, so this one holds for the wrapper and the program. Soft and
    // hard limit are set alike.
    if (options.addressSpaceLimit > 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    // The wrapper's words come first, so with a wrapper argv[0] is the wrapper and the program
    // becomes one of its arguments. execv does not search PATH, so argv[0] must be a path.
    std::vector<char*> argv;
    for (const auto& w : options.wrapper) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Without this, the write in send would block when the terminal's input is full and never reach
  // its EAGAIN branch.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // A second handle on the program's side keeps unread input there after the program ends, for
  // leftoverInput. O_NOCTTY keeps it from becoming the tests' controlling terminal.
  if (options.keepTerminalOpen) slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

Session::~Session() {
  // Once running has reaped the child, its number may belong to another process, so it is killed
  // only while exited_ is false. The waitpid leaves no zombie behind.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  if (vt_) vterm_free(vt_);
}

namespace {

// Each erase of the screen or of a row, wrapped so that libvterm erases in
// the default background: the pen saved (DECSC), the background reset, the
// erase, the pen back (DECRC), as a terminal without `bce` erases.
std::string WithoutBackgroundColorErase(const char* bytes, size_t n) {
  std::string out(bytes, n);
  for (const std::string erase : {"\x1b[2J", "\x1b[K"}) {
    // The literals are split because "\x1b7" would be read as one hexadecimal escape that swallows
    // the 7; the same goes for the 8.
    const std::string wrapped = "\x1b" "7\x1b[49m" + erase + "\x1b" "8";
    // The search goes on behind the whole wrapped text. That text contains the erase itself, which
    // would otherwise be found and wrapped again without end.
    for (size_t at = out.find(erase); at != std::string::npos; at = out.find(erase, at + wrapped.size()))
      out.replace(at, erase.size(), wrapped);
  }
  return out;
}

}  // namespace

// sizeRequestSeen_ holds the sequence read so far, empty when none is open, and lasts between
// calls so that a request may be split between reads.
void Session::watchSizeRequests(const char* bytes, size_t n) {
  // CSI 8 ; rows ; columns t
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (sizeRequestSeen_.empty()) {
      if (c == '\x1b') sizeRequestSeen_ = c;
      continue;
    }
    sizeRequestSeen_ += c;
    static const std::string Start = "\x1b[8;";
    // Up to four characters are compared with the fixed start. On a mismatch the sequence is
    // dropped, but an ESC opens a new one at once.
    if (sizeRequestSeen_.size() <= Start.size()) {
      if (Start.compare(0, sizeRequestSeen_.size(), sizeRequestSeen_) != 0)
        sizeRequestSeen_ = c == '\x1b' ? std::string(1, c) : std::string();
      continue;
    }
    if ((c >= '0' && c <= '9') || c == ';') continue;
    if (c == 't') {
      // Cuts off the start and the closing t: ESC[8;30;100t has 11 characters, and the 6 from
      // index 4 give "30;100".
      const std::string size = sizeRequestSeen_.substr(Start.size(), sizeRequestSeen_.size() - Start.size() - 1);
      // Recorded whether or not the request is honoured, so a test can check what was asked for on
      // a terminal that ignores it.
      sizeRequests_.push_back(size);
      int rows = 0, cols = 0;
      if (honourSizeRequest_ && std::sscanf(size.c_str(), "%d;%d", &rows, &cols) == 2 && rows > 0 && cols > 0)
        resize(rows, cols);
    }
    sizeRequestSeen_ = c == '\x1b' ? std::string(1, c) : std::string();
  }
}

// Gives back text up to the last whole character and keeps a character cut off at the end for the
// next call. For "a" E2 94 the lead byte is found at back 2 with length 3, so "a" is returned and
// two bytes wait. Three bytes back are enough, as a UTF-8 character has at most four.
std::string WholeCharacters::take(const char* bytes, size_t n) {
  std::string text = partial_;
  text.append(bytes, n);
  // The last lead byte among the last three bytes, and how long its
  // character is.
  size_t whole = text.size();
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length > back) whole = text.size() - back;
    break;
  }
  partial_ = text.substr(whole);
  text.resize(whole);
  return text;
}

// raw_ and the two watchers get the bytes as they came, since the watchers keep their own state
// between reads; only the screen gets text held back to whole characters.
void Session::feed(const char* bytes, size_t n) {
  raw_.append(bytes, n);
  const std::string text = wholeCharacters_.take(bytes, n);
  if (noBackgroundColorErase_) {
    const std::string wrapped = WithoutBackgroundColorErase(text.data(), text.size());
    vterm_input_write(vt_, wrapped.data(), wrapped.size());
  } else {
    vterm_input_write(vt_, text.data(), text.size());
  }
  watchSizeRequests(bytes, n);
  answers_.take(bytes, n, NowMs());
}

void Session::sendDueAnswers() {
  // due has already taken these out of the queue, so a send that has to pump, and so comes back
  // here, cannot send them twice.
  for (const std::string& answer : answers_.due(NowMs())) send(answer);
}

void Session::send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // The terminal's input is full. Reading the program's output meanwhile lets it get on and
        // read its input; otherwise each side could wait for the other.
        pump(5);
        continue;
      }
      // On other errors, such as a terminal that is gone, the rest is dropped and the caller is
      // not told.
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// Goes on for the time asked for even when output has come. The deadline counts only once a poll
// brings nothing to read, so pump(0) still takes in what is ready, and steady output can carry it
// past its time.
void Session::pump(int ms) {
  long deadline = NowMs() + ms;
  char buffer[65536];
  for (;;) {
    sendDueAnswers();
    long left = deadline - NowMs();
    long wait = left;
    // Wakes early for the next answer: with 100 ms left and one due in 30, the poll lasts 30 and
    // the next round sends it. A negative nextDueAt sets no limit.
    if (answers_.nextDueAt() >= 0) wait = std::min(wait, answers_.nextDueAt() - NowMs());
    pollfd p{master_, POLLIN, 0};
    // poll takes a negative time as forever, hence the 0.
    int r = poll(&p, 1, wait > 0 ? static_cast<int>(wait) : 0);
    if (r > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        feed(buffer, static_cast<size_t>(n));
        continue;
      }
    }
    if (left <= 0) return;
    if (r == 0) continue;  // the time asked for, or an answer that is due
    // The program hung up its side: nothing more will come, but keep to the
    // time asked for without spinning.
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
  }
}

// The predicate is tried before the clock is looked at, so a condition already met returns at
// once, and there is one last try after the final pump.
bool Session::waitFor(const std::function<bool()>& predicate, int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  for (;;) {
    if (predicate()) return true;
    if (NowMs() >= deadline) return false;
    pump(10);
  }
}

// Looks within a single row, so text broken over two rows is not found.
bool Session::waitForText(int row, const std::string& text, int timeoutMs) {
  return waitFor([&] { return rowText(row).find(text) != std::string::npos; }, timeoutMs);
}

// Gives the topmost row with the text, counted from 1, which leaves 0 free to mean that the time
// ran out.
int Session::waitForTextAnywhere(const std::string& text, int timeoutMs) {
  int found = 0;
  waitFor(
      [&] {
        for (int r = 1; r <= rows_; ++r)
          if (rowText(r).find(text) != std::string::npos) {
            found = r;
            return true;
          }
        return false;
      },
      timeoutMs);
  return found;
}

int Session::waitForFirstQuestion(int timeoutMs) {
  // The menu's first row also begins with "1. ".
  if (!waitFor([&] { return screenText().find("Please select test to run:") == std::string::npos; },
               timeoutMs))
    return 0;
  // The time starts afresh here, so the two waits together can take up to twice timeoutMs.
  return waitForRowStartingWith("1. ", timeoutMs);
}

// rfind from position 0 can match only at the first column, which makes it a test of how the row
// begins. Gives 0 when the time runs out.
int Session::waitForRowStartingWith(const std::string& text, int timeoutMs) {
  int found = 0;
  waitFor(
      [&] {
        for (int r = 1; r <= rows_; ++r)
          if (rowText(r).rfind(text, 0) == 0) {
            found = r;
            return true;
          }
        return false;
      },
      timeoutMs);
  return found;
}

namespace {

// Sets only the fields that belong to the colour's kind; the others keep what the caller put
// there.
void ReadColor(const VTermColor& color, bool& isRgb, int& index, uint8_t& r, uint8_t& g,
               uint8_t& b) {
  if (VTERM_COLOR_IS_RGB(&color)) {
    isRgb = true;
    r = color.rgb.red;
    g = color.rgb.green;
    b = color.rgb.blue;
  } else if (VTERM_COLOR_IS_INDEXED(&color)) {
    index = color.indexed.idx;
  }
}

}  // namespace

// The column comes first here, the row first in libvterm. Outside the screen the cell comes back
// as TermCell builds it.
TermCell Session::cell(int column, int row) {
  VTermScreenCell c;
  VTermPos pos{row - 1, column - 1};
  TermCell out;
  if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
  // Only the first code point is kept; combining marks in the same cell are left out.
  out.ch = c.chars[0];
  out.blink = c.attrs.blink;
  ReadColor(c.fg, out.fgIsRgb, out.fgIndex, out.fgR, out.fgG, out.fgB);
  // libvterm marks the default background with a flag apart from the kind of colour, so it is
  // asked for separately.
  out.bgDefault = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  ReadColor(c.bg, out.bgIsRgb, out.bgIndex, out.bgR, out.bgG, out.bgB);
  return out;
}

std::string Session::rowText(int row) {
  std::string text;
  for (int c = 1; c <= cols_; ++c) {
    uint32_t ch = cell(c, row).ch;
    // A cell never written to holds 0. Shown as a space, it lets a search match text with gaps in
    // it.
    AppendUtf8(text, ch == 0 ? ' ' : ch);
  }
  return text;
}

std::string Session::screenText() {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += rowText(r) + "\n";
  return text;
}

int Session::cursorColumn() { return cursorCol_ + 1; }
int Session::cursorRow() { return cursorRow_ + 1; }

// A child can be reaped only once, so the first call that sees its end keeps the status and later
// calls go by exited_.
bool Session::running() {
  if (exited_) return false;
  int st;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    exited_ = true;
    status_ = st;
    return false;
  }
  return true;
}

// Gives -1 when the time runs out, otherwise the status as waitpid gives it, to be read with
// WIFEXITED and WEXITSTATUS: an exit with 127 is 32512, not 127.
int Session::waitExit(int timeoutMs) {
  long deadline = NowMs() + timeoutMs;
  while (running()) {
    if (NowMs() >= deadline) return -1;
    pump(10);
  }
  // Takes in what the program wrote just before it ended.
  pump(20);
  return status_;
}

void Session::signal(int sig) { kill(pid_, sig); }

// rows_ and cols_ change along with libvterm, since rowText and the searches run up to them.
void Session::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
  // The kernel signals a new size only when it differs from the old. This reaches the child in
  // either case, and after the ioctl, so that it finds the new size when it asks.
  kill(pid_, SIGWINCH);
}

// Asked through the master side, yet these are the modes the program has set on its own side.
termios Session::terminalModes() {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

// Needs keepTerminalOpen, and gives an empty string without it. It uses the input up and changes
// the terminal's modes, so ask terminalModes first.
std::string Session::leftoverInput() {
  if (slave_ < 0) return "";
  // The line discipline hands a partial line over only outside line mode.
  termios t{};
  tcgetattr(slave_, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // With both at 0 a read returns at once with nothing when no input is left, which ends the loop
  // below.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &t);
  std::string left;
  char buffer[256];
  for (ssize_t n; (n = ::read(slave_, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<size_t>(n));
  return left;
}

// --- Walks and checks ------------------------------------------------------------

namespace {

// The positions and shapes of DECSCUSR (CSI Ps SP q, one digit) in raw.
std::vector<std::pair<size_t, int>> CursorShapeSettings(const std::string& raw) {
  std::vector<std::pair<size_t, int>> found;
  // ESC[3 q at byte 10 gives the pair (10, 3). The pairs come out in the order sent, and
  // CursorShapeFaults relies on that when it takes the first one past a position.
  for (size_t at = raw.find("\x1b["); at != std::string::npos; at = raw.find("\x1b[", at + 1))
    if (at + 4 < raw.size() && raw[at + 2] >= '0' && raw[at + 2] <= '9' && raw[at + 3] == ' ' &&
        raw[at + 4] == 'q')
      found.emplace_back(at, raw[at + 2] - '0');
  return found;
}

std::vector<size_t> PositionsOf(const std::string& raw, const std::string& what) {
  std::vector<size_t> found;
  for (size_t at = raw.find(what); at != std::string::npos; at = raw.find(what, at + 1)) found.push_back(at);
  return found;
}

}  // namespace

std::vector<int> CursorShapesSent(const std::string& raw) {
  std::vector<int> shapes;
  for (const auto& [at, shape] : CursorShapeSettings(raw)) shapes.push_back(shape);
  return shapes;
}

// An empty string means no faults; otherwise it holds a text for the test's message. With
// ShapeLeftAlone any setting at all is a fault.
std::string CursorShapeFaults(const std::string& raw, int restored) {
  const auto settings = CursorShapeSettings(raw);
  if (restored == ShapeLeftAlone) {
    if (settings.empty()) return "";
    std::string shown;
    for (const auto& [at, s] : settings) shown += std::to_string(s) + " ";
    return "the shape was to be left alone, yet the shapes set are [ " + shown + "]";
  }
  const std::vector<size_t> enters = PositionsOf(raw, "\x1b[?1049h");
  const std::vector<size_t> leaves = PositionsOf(raw, "\x1b[?1049l");
  if (enters.empty()) return "the terminal was never taken";
  if (leaves.empty()) return "the terminal was never given back";
  std::string faults;
  // The shape set after each taking, before the next giving back.
  for (size_t enter : enters) {
    // Stays -1 when no setting follows, and is then reported as that.
    int shape = -1;
    for (const auto& [at, s] : settings)
      if (at > enter) {
        shape = s;
        break;
      }
    if (shape != 3) faults += "after taking the terminal at byte " + std::to_string(enter) + " the shape set is " +
                              std::to_string(shape) + ", not 3; ";
  }
  // The shape put back after each giving back, before the next taking.
  for (size_t i = 0; i < leaves.size(); ++i) {
    const size_t leave = leaves[i];
    // Without a later taking, the stretch runs to the end of the output.
    size_t next = std::string::npos;
    for (size_t e : enters)
      if (e > leave) {
        next = e;
        break;
      }
    std::vector<int> shapes;
    for (const auto& [at, s] : settings)
      if (at > leave && at < next) shapes.push_back(s);
    // Exactly one setting is accepted: with restored 0, [0] passes, while none, [0 0] and [2] are
    // reported.
    if (shapes != std::vector<int>{restored}) {
      std::string shown;
      for (int s : shapes) shown += std::to_string(s) + " ";
      faults += "after giving the terminal back at byte " + std::to_string(leave) + " the shapes set are [ " + shown +
                "], not [ " + std::to_string(restored) + " ]; ";
    }
  }
  return faults;
}

// Searches the raw bytes behind the last switch back from the alternate screen, so the text must
// have been sent in one piece, with no escape sequence inside. False when there was no such
// switch.
bool OnTheNormalScreen(const Session& s, const std::string& text) {
  const size_t leave = s.raw().rfind("\x1b[?1049l");
  return leave != std::string::npos && s.raw().find(text, leave) != std::string::npos;
}

// --- Colours --------------------------------------------------------------------

int PcColorOfRgb(uint8_t r, uint8_t g, uint8_t b) {
  // The index is the PC's colour number, so AA5500 gives 6. Only exact values match; a shade that
  // is one step off gives -1.
  static const uint32_t pc[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  uint32_t v = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  for (int i = 0; i < 16; ++i)
    if (pc[i] == v) return i;
  return -1;
}

int PcForeground(const TermCell& cell) {
  if (cell.fgIsRgb) return PcColorOfRgb(cell.fgR, cell.fgG, cell.fgB);
  if (cell.fgIndex >= 0 && cell.fgIndex < 16) {
    // ANSI order (red 1, blue 4) back to the PC's (blue 1, red 4).
    static const int pcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // The low three bits are translated and the bright bit is kept: 9, bright red, has low bits 1,
    // which become 4, and with the 8 gives 12, where the RGB table has FF5555.
    return pcOfAnsi[cell.fgIndex & 7] | (cell.fgIndex & 8);
  }
  return -1;
}

}  // namespace e2e
