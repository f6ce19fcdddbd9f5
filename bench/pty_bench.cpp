// The real program in a pseudo-terminal of 80 x 25, read by a reader that
// takes its output as fast as it comes:
//   - the intro for a fixed time in each colour mode, for a reader that
//     never answers and for one that answers 30 ms late (as VTE does):
//     frames and bytes per second, bytes per frame, and the program's share
//     of one core;
//   - the intro in tmux beside the fire of caca-utils, run one after the
//     other: the share of a core that each takes together with the tmux
//     server (skipped when tmux or cacafire is missing);
//   - how soon a key ends the intro, with a fast reader and over a slow link;
//   - the question loop of each shipped test answered by scripted keys:
//     bytes on the wire per question shown and answered;
//   - key to echo: from writing an answer key to reading the first byte of
//     its echo, median and 99th percentile;
//   - start to the title screen with "/notitle";
//   - peak resident memory of every run.
// Like a terminal, the reader answers the status query that follows every
// intro frame (unless it stands for a terminal that does not answer).
//
// Usage: pty_bench [--intro-seconds=S] [--tmux-seconds=S] [--title-runs=N]
//                  [--questions-dir=D] [--binary=B]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <deque>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TerminalRows = 25;
constexpr int TerminalColumns = 80;

double MicrosecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// The CPU time a process has used so far, in seconds: the scheduler's own
// count in nanoseconds where the kernel keeps it, otherwise user and system
// time in clock ticks. -1 when the process is gone.
double CpuSecondsOf(pid_t pid) {
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0;
    if (in >> ns && ns > 0) return static_cast<double>(ns) / 1e9;
  }
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields 3.. after the command name; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// --- A folder with the question files ----------------------------------------

class PlayFolder {
 public:
  explicit PlayFolder(const fs::path& questions) {
    std::string pattern = (fs::temp_directory_path() / "snm-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(questions, ec))
      if (entry.is_regular_file() && entry.path().extension() == ".tes")
        fs::copy_file(entry.path(), path_ / entry.path().filename(), ec);
  }
  ~PlayFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// --- The program in a pseudo-terminal --------------------------------------

struct IoCounters {
  long long writeCalls = 0;    // syscw
  long long bytesWritten = 0;  // wchar
};

struct Environment {
  std::string term;
  std::string colorterm;  // empty: unset
};

class Program {
 public:
  Program(const std::string& binary, const fs::path& dir, const std::vector<std::string>& args,
          const Environment& env) {
    vt_ = vterm_new(TerminalRows, TerminalColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);

    winsize ws{};
    ws.ws_row = TerminalRows;
    ws.ws_col = TerminalColumns;
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", env.term.c_str(), 1);
      if (env.colorterm.empty())
        unsetenv("COLORTERM");
      else
        setenv("COLORTERM", env.colorterm.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~Program() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
    if (vt_) vterm_free(vt_);
  }

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Clock::time_point started() const { return started_; }
  pid_t pid() const { return pid_; }
  long long bytesRead() const { return bytesRead_; }
  const std::string& recent() const { return recent_; }
  void forgetRecent() { recent_.clear(); }
  // Whether what arrives is fed to the terminal emulator (and kept in
  // recent()); the intro's throughput is measured without that work.
  void setEmulate(bool on) { emulate_ = on; }

  // Waits up to timeoutMs for output, then takes everything waiting, at most
  // limit bytes. Returns the bytes taken; 0 on time-out or at the end.
  size_t take(int timeoutMs, size_t limit = SIZE_MAX) {
    sendReplies();
    pollfd p{master_, POLLIN, 0};
    // A late reply is sent when it is due, not when the wait ends.
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int r = 0;
    for (;;) {
      int wait = timeoutMs;
      if (!repliesDue_.empty())
        wait = static_cast<int>(std::clamp<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::min(until, repliesDue_.front()) - Clock::now()).count() + 1,
            0, timeoutMs));
      r = poll(&p, 1, wait);
      sendReplies();
      if (r != 0 || Clock::now() >= until) break;
    }
    if (r <= 0) return 0;
    size_t total = 0;
    while (total < limit) {
      size_t want = std::min(sizeof buffer_, limit - total);
      ssize_t n = ::read(master_, buffer_, want);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) ended_ = true;  // EIO: the program hung up
        if (n == 0) ended_ = true;
        break;
      }
      total += static_cast<size_t>(n);
      bytesRead_ += n;
      answerStatusQueries(buffer_, static_cast<size_t>(n));
      sendReplies();
      if (emulate_) {
        vterm_input_write(vt_, buffer_, static_cast<size_t>(n));
        recent_.append(buffer_, static_cast<size_t>(n));
      }
    }
    return total;
  }

  bool ended() const { return ended_; }

  // Like a terminal, the reader answers a status query (ESC [ 5 n) with
  // "in order" (ESC [ 0 n) as soon as it reads it; off, it stands for a
  // terminal that does not answer.
  void setAnswerStatus(bool on) { answerStatus_ = on; }
  // Each answer this long after the query is read, as VTE answers (some
  // 30 ms late).
  void setAnswerDelayMs(int ms) { answerDelayMs_ = ms; }
  long long statusQueries() const { return statusQueries_; }

  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) {
          take(1);
          continue;
        }
        throw std::runtime_error("write to the program failed");
      }
      done += static_cast<size_t>(n);
    }
  }

  // Reads until the predicate holds; false after timeoutMs.
  template <typename Predicate>
  bool waitFor(Predicate predicate, int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
      if (ended_ || Clock::now() >= deadline) return false;
      take(10);
    }
    return true;
  }

  bool waitForText(const std::string& text, int timeoutMs = 5000) {
    return waitFor([&] { return screenHas(text); }, timeoutMs);
  }

  std::string rowText(int row) const {  // 1-based
    std::string text;
    for (int c = 0; c < TerminalColumns; ++c) {
      VTermScreenCell cell;
      vterm_screen_get_cell(screen_, VTermPos{row - 1, c}, &cell);
      uint32_t ch = cell.chars[0];
      text.push_back(ch == 0 ? ' ' : (ch < 128 ? static_cast<char>(ch) : '?'));
    }
    return text;
  }

  bool screenHas(const std::string& text) const {
    for (int r = 1; r <= TerminalRows; ++r)
      if (rowText(r).find(text) != std::string::npos) return true;
    return false;
  }

  bool rowStartsWith(const std::string& text) const {
    for (int r = 1; r <= TerminalRows; ++r)
      if (rowText(r).compare(0, text.size(), text) == 0) return true;
    return false;
  }

  // The process state letter from /proc: 'S' while it sleeps (waiting for a
  // key), 'R' while it runs.
  char state() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
  }

  // Output complete: nothing waiting to be read and the program asleep, so
  // it waits for a key. Reads what is still coming until then.
  bool settle(int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (take(0) == 0 && state() == 'S' && take(0) == 0) return true;
      if (ended_ || Clock::now() >= deadline) return false;
      take(1);
    }
  }

  // The replies owed, written as far as the program's input takes them.
  void sendReplies() {
    static constexpr char Reply[] = "\x1b[0n";
    const auto now = Clock::now();
    while (!repliesDue_.empty() && repliesDue_.front() <= now) {
      repliesDue_.pop_front();
      ++repliesOwed_;
    }
    while (repliesOwed_ > 0) {
      if (::write(master_, Reply, sizeof Reply - 1) != sizeof Reply - 1) return;
      --repliesOwed_;
    }
  }

  void answerStatusQueries(const char* bytes, size_t n) {
    static constexpr char Query[] = "\x1b[5n";
    for (size_t i = 0; i < n; ++i) {
      if (bytes[i] == Query[queryMatched_]) {
        if (++queryMatched_ == sizeof Query - 1) {
          queryMatched_ = 0;
          ++statusQueries_;
          if (answerStatus_ && answerDelayMs_ > 0)
            repliesDue_.push_back(Clock::now() + std::chrono::milliseconds(answerDelayMs_));
          else if (answerStatus_)
            ++repliesOwed_;
        }
      } else {
        queryMatched_ = bytes[i] == Query[0] ? 1 : 0;
      }
    }
  }

  IoCounters io() const {
    IoCounters counters;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
    std::string key;
    long long value;
    while (in >> key >> value) {
      if (key == "syscw:") counters.writeCalls = value;
      if (key == "wchar:") counters.bytesWritten = value;
    }
    return counters;
  }

  // Ends the program with a signal, reads its last output and reaps it.
  rusage finish(int sig = SIGTERM) {
    kill(pid_, sig);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!ended_ && Clock::now() < deadline) take(10);
    rusage usage{};
    int status = 0;
    if (wait4(pid_, &status, 0, &usage) == pid_) reaped_ = true;
    return usage;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  bool ended_ = false;
  bool emulate_ = true;
  bool answerStatus_ = true;
  size_t queryMatched_ = 0;
  long long statusQueries_ = 0;
  int repliesOwed_ = 0;
  int answerDelayMs_ = 0;
  std::deque<Clock::time_point> repliesDue_;
  Clock::time_point started_;
  long long bytesRead_ = 0;
  std::string recent_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  char buffer_[1 << 16];
};

// --- Question files --------------------------------------------------------

// The number of questions in a question file, read by the rules of the
// question reader: lines end with CR (an LF right after it belongs to the
// line end), Ctrl-Z ends the file, an entry is an optional section line, an
// optional note block (a line starting with "*", continued by every line
// holding a "*") and one question line.
int CountQuestions(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t end = bytes.find('\x1a');
  if (end != std::string::npos) bytes.resize(end);
  size_t pos = 0;
  auto atEnd = [&] { return pos >= bytes.size(); };
  auto nextLine = [&] {
    size_t cr = bytes.find('\r', pos);
    std::string line = bytes.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
    pos = cr == std::string::npos ? bytes.size() : cr + 1;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    return line;
  };
  int questions = 0;
  do {
    std::string line = nextLine();
    if (!line.empty() && line[0] == '>') line = nextLine();
    if (!line.empty() && line[0] == '*')
      while (line.find('*') != std::string::npos) line = nextLine();
    ++questions;
  } while (!atEnd());
  return questions;
}

struct TestFile {
  char digit;
  const char* name;
};

constexpr TestFile ShippedTests[] = {
    {'1', "Pur100M.tes"}, {'2', "Pur100F.tes"}, {'3', "Pur200.tes"},  {'4', "Pur400.tes"},
    {'5', "Pur500.tes"},  {'6', "Pur1000.tes"}, {'7', "Pur1500.tes"},
};

// --- The measurements --------------------------------------------------------

struct Options {
  std::string binary = SNM_BINARY;
  fs::path questions = SNM_QUESTIONS_DIR;
  double introSeconds = 3.0;
  double tmuxSeconds = 5.0;
  int titleRuns = 20;
};

struct Mode {
  const char* name;
  Environment env;
};

const Mode Modes[] = {
    {"24-bit", {"xterm-256color", "truecolor"}},
    {"256", {"xterm-256color", ""}},
    {"16", {"xterm", ""}},
};

long g_peakRssKb = 0;
void NotePeak(const rusage& usage) { g_peakRssKb = std::max(g_peakRssKb, usage.ru_maxrss); }

// How late VTE terminals answer the status query (the median measured in
// lxterminal, VTE 0.70, was 30.7 ms).
constexpr int VteAnswerDelayMs = 30;

struct IntroFigures {
  double seconds = 0;
  long long frames = 0;
  double framesPerSecond = 0;
  double bytesPerSecond = 0;
  double bytesPerFrame = 0;
  double cpuShare = 0;  // of one core, 0..1
  double cpuPerFrameUs = 0;
};

// The intro for a fixed time with a reader that takes the output as fast as
// it comes. A frame ends with a status query, which the reader counts (and
// answers, unless told not to); a terminal that does not answer gets one
// query and then none, and its frames are the program's write calls, one
// per frame.
IntroFigures MeasureIntro(const Options& options, const PlayFolder& folder, const Mode& mode,
                          bool answerStatus = true, int answerDelayMs = 0) {
  Program program(options.binary, folder.path(), {}, mode.env);
  program.setEmulate(false);
  program.setAnswerStatus(answerStatus);
  program.setAnswerDelayMs(answerDelayMs);
  IntroFigures f;
  if (!program.waitFor([&] { return program.bytesRead() > 0; })) return f;
  // Past the start, the first frames and the wait for a first answer.
  const auto warm = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < warm) program.take(100);
  const IoCounters io0 = program.io();
  const long long queries0 = program.statusQueries();
  const long long bytes0 = program.bytesRead();
  const double cpu0 = CpuSecondsOf(program.pid());
  const auto t0 = Clock::now();
  const auto until = t0 + std::chrono::duration<double>(options.introSeconds);
  while (Clock::now() < until) program.take(100);
  const IoCounters io1 = program.io();
  const long long queries1 = program.statusQueries();
  const long long bytes1 = program.bytesRead();
  const double cpu1 = CpuSecondsOf(program.pid());
  const auto t1 = Clock::now();
  NotePeak(program.finish());

  f.seconds = MicrosecondsBetween(t0, t1) / 1e6;
  f.frames = answerStatus ? queries1 - queries0 : io1.writeCalls - io0.writeCalls;
  if (f.frames <= 0 || f.seconds <= 0) return f;
  f.framesPerSecond = static_cast<double>(f.frames) / f.seconds;
  f.bytesPerSecond = static_cast<double>(bytes1 - bytes0) / f.seconds;
  f.bytesPerFrame = static_cast<double>(bytes1 - bytes0) / static_cast<double>(f.frames);
  f.cpuShare = (cpu1 - cpu0) / f.seconds;
  f.cpuPerFrameUs = (cpu1 - cpu0) * 1e6 / static_cast<double>(f.frames);
  return f;
}

// --- tmux --------------------------------------------------------------------

bool OnPath(const std::string& program) {
  const std::string command = "command -v " + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct TmuxFigures {
  bool ran = false;
  double program = 0;  // shares of one core
  double server = 0;
  double both() const { return program + server; }
};

// The shell command (which ends by exec'ing the program measured) in a
// detached tmux session of 80 x 25 with a server of its
// own, tmux's default terminal type (256 colours) and no COLORTERM: the
// share of a core that the command and the tmux server take over the
// measured time, after a second to settle.
TmuxFigures MeasureInTmux(const std::string& command, double seconds) {
  static int sessions = 0;
  const std::string tmux = "tmux -L snm-bench-" + std::to_string(getpid()) + "-" +
                           std::to_string(++sessions) + " -f /dev/null";
  TmuxFigures f;
  const std::string start = "env -u COLORTERM " + tmux + " new-session -d -x 80 -y 25 " +
                            Quoted(command) + " >/dev/null 2>&1";
  if (std::system(start.c_str()) != 0) return f;
  usleep(1000 * 1000);
  const pid_t server = static_cast<pid_t>(std::atoi(Output(tmux + " display-message -p '#{pid}'").c_str()));
  const pid_t pane = static_cast<pid_t>(std::atoi(Output(tmux + " display-message -p '#{pane_pid}'").c_str()));
  if (server > 0 && pane > 0) {
    const double server0 = CpuSecondsOf(server), pane0 = CpuSecondsOf(pane);
    const auto t0 = Clock::now();
    usleep(static_cast<useconds_t>(seconds * 1e6));
    const double server1 = CpuSecondsOf(server), pane1 = CpuSecondsOf(pane);
    const double wall = MicrosecondsBetween(t0, Clock::now()) / 1e6;
    if (server0 >= 0 && pane0 >= 0 && server1 >= 0 && pane1 >= 0) {
      f.ran = true;
      f.program = (pane1 - pane0) / wall;
      f.server = (server1 - server0) / wall;
    }
  }
  const std::string stop = tmux + " kill-server >/dev/null 2>&1";
  if (std::system(stop.c_str()) != 0) {
  }
  return f;
}

// From a key pressed during the intro until the title screen's last line
// arrives; the reader takes at most bytesPerMs (0: no limit).
double MeasureIntroExit(const Options& options, const PlayFolder& folder, size_t bytesPerMs) {
  Program program(options.binary, folder.path(), {}, Modes[0].env);
  program.setEmulate(false);
  if (!program.waitFor([&] { return program.bytesRead() > 0; })) return -1;
  auto paced = [&](int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      if (bytesPerMs == 0) {
        program.take(10);
      } else {
        program.take(1, bytesPerMs);
        usleep(1000);
      }
    }
  };
  paced(500);
  program.setEmulate(true);
  program.forgetRecent();
  const auto sent = Clock::now();
  program.send(" ");
  // "continue" ends the title's last line and stands in no other text of
  // the intro or the title.
  bool seen = false;
  const auto deadline = sent + std::chrono::seconds(10);
  while (!seen && !program.ended() && Clock::now() < deadline) {
    if (bytesPerMs == 0) {
      program.take(10);
    } else {
      program.take(1, bytesPerMs);
      usleep(1000);
    }
    seen = program.recent().find("continue") != std::string::npos;
  }
  const auto arrived = Clock::now();
  NotePeak(program.finish());
  return seen ? MicrosecondsBetween(sent, arrived) / 1000.0 : -1;
}

constexpr int ExitRuns = 5;

struct TitleFigures {
  std::vector<double> ms;
};

TitleFigures MeasureStartToTitle(const Options& options, const PlayFolder& folder) {
  TitleFigures f;
  for (int run = 0; run < options.titleRuns; ++run) {
    Program program(options.binary, folder.path(), {"/notitle"}, Modes[0].env);
    if (!program.waitFor([&] { return program.recent().find("continue") != std::string::npos; }))
      continue;
    f.ms.push_back(MicrosecondsBetween(program.started(), Clock::now()) / 1000.0);
    NotePeak(program.finish());
  }
  return f;
}

struct LoopFigures {
  std::string name;
  int answered = 0;
  long long bytes = 0;
  double seconds = 0;
};

std::vector<double> g_keyToEcho;  // microseconds

// One player answers the questions of a shipped test with Y and N in turn.
// The bytes are counted from the first question on screen to the last one
// on screen; every answer in between shows the next question.
std::optional<LoopFigures> MeasureQuestionLoop(const Options& options, const PlayFolder& folder,
                                               const TestFile& test) {
  const fs::path file = folder.path() / test.name;
  if (!fs::exists(file)) return std::nullopt;
  const int questions = CountQuestions(file);
  Program program(options.binary, folder.path(), {"/notitle"}, Modes[0].env);
  auto step = [&](const std::string& waitText, const std::string& key) {
    if (!program.waitForText(waitText)) {
      std::fprintf(stderr, "%s: \"%s\" did not appear\n", test.name, waitText.c_str());
      return false;
    }
    program.settle();
    program.send(key);
    return true;
  };
  if (!step("continue", "\r") || !step("Selection:", std::string(1, test.digit)) ||
      !step("(Y/N)", "N") || !step("(1-9)?", "1") || !step("customized keys", "N"))
    return std::nullopt;
  // The menu's first row begins like the first question: the question
  // stands on a cleared screen, without the last prompt.
  auto firstQuestionShown = [&] {
    return program.rowStartsWith("1. ") && !program.screenHas("customized keys");
  };
  if (!program.waitFor(firstQuestionShown) || !program.settle()) {
    std::fprintf(stderr, "%s: the first question did not appear\n", test.name);
    return std::nullopt;
  }
  LoopFigures f;
  f.name = test.name;
  const long long bytes0 = program.bytesRead();
  const auto t0 = Clock::now();
  for (int q = 1; q < questions; ++q) {
    const std::string next = std::to_string(q + 1) + ". ";
    const auto sent = Clock::now();
    program.send(q % 2 ? "y" : "n");
    if (program.take(2000) == 0) break;
    g_keyToEcho.push_back(MicrosecondsBetween(sent, Clock::now()));
    if (!program.waitFor([&] { return program.rowStartsWith(next); }) || !program.settle()) {
      std::fprintf(stderr, "%s: question %d did not appear\n", test.name, q + 1);
      break;
    }
    ++f.answered;
  }
  f.bytes = program.bytesRead() - bytes0;
  f.seconds = MicrosecondsBetween(t0, Clock::now()) / 1e6;
  NotePeak(program.finish());
  return f;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* prefix) -> std::optional<std::string> {
      size_t n = std::strlen(prefix);
      if (a.compare(0, n, prefix) == 0) return a.substr(n);
      return std::nullopt;
    };
    if (auto v = value("--intro-seconds=")) options.introSeconds = std::atof(v->c_str());
    else if (auto v1 = value("--tmux-seconds=")) options.tmuxSeconds = std::atof(v1->c_str());
    else if (auto v2 = value("--title-runs=")) options.titleRuns = std::atoi(v2->c_str());
    else if (auto v3 = value("--questions-dir=")) options.questions = *v3;
    else if (auto v4 = value("--binary=")) options.binary = *v4;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      std::exit(2);
    }
  }
  return options;
}

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  PlayFolder folder(options.questions);

  std::printf("Pseudo-terminal benchmark of %s, %d x %d\n\n", options.binary.c_str(),
              TerminalColumns, TerminalRows);

  std::printf("Intro, %.1f s per colour mode, the reader as fast as it can:\n", options.introSeconds);
  std::printf("  %-7s %8s %9s %11s %12s %10s %13s\n", "mode", "frames", "frames/s", "kB/s",
              "bytes/frame", "CPU share", "CPU/frame us");
  auto printIntro = [](const char* name, const IntroFigures& f, const char* note) {
    std::printf("  %-7s %8lld %9.1f %11.1f %12.0f %9.2f%% %13.1f%s\n", name, f.frames,
                f.framesPerSecond, f.bytesPerSecond / 1000.0, f.bytesPerFrame, f.cpuShare * 100.0,
                f.cpuPerFrameUs, note);
  };
  IntroFigures trueColor, silent;
  double worstRate = 1e9, bestRate = 0, mostBytesPerSecond = 0, mostCpu = 0;
  auto noteIntro = [&](const IntroFigures& f) {
    worstRate = std::min(worstRate, f.framesPerSecond);
    bestRate = std::max(bestRate, f.framesPerSecond);
    mostBytesPerSecond = std::max(mostBytesPerSecond, f.bytesPerSecond);
    mostCpu = std::max(mostCpu, f.cpuShare);
  };
  for (const Mode& mode : Modes) {
    IntroFigures f = MeasureIntro(options, folder, mode);
    if (&mode == &Modes[0]) trueColor = f;
    noteIntro(f);
    printIntro(mode.name, f, "");
  }
  silent = MeasureIntro(options, folder, Modes[0], false);
  noteIntro(silent);
  printIntro(Modes[0].name, silent, "   (a terminal that does not answer)");
  const IntroFigures late = MeasureIntro(options, folder, Modes[0], true, VteAnswerDelayMs);
  noteIntro(late);
  printIntro(Modes[0].name, late, "   (each answer 30 ms late, as VTE's)");
  const double trueColorBytes = trueColor.bytesPerFrame;
  std::printf("\n");

  TmuxFigures ours, caca;
  if (OnPath("tmux") && OnPath("cacafire")) {
    std::printf("In tmux, %.0f s each, one after the other (share of one core):\n", options.tmuxSeconds);
    ours = MeasureInTmux("cd " + Quoted(folder.path().string()) + " && exec " + Quoted(options.binary),
                         options.tmuxSeconds);
    caca = MeasureInTmux("exec cacafire", options.tmuxSeconds);
    std::printf("  %-10s %9s %13s %9s\n", "", "program", "tmux server", "both");
    std::printf("  %-10s %8.2f%% %12.2f%% %8.2f%%\n", "sinometer", ours.program * 100, ours.server * 100,
                ours.both() * 100);
    std::printf("  %-10s %8.2f%% %12.2f%% %8.2f%%\n", "cacafire", caca.program * 100, caca.server * 100,
                caca.both() * 100);
  } else {
    std::printf("In tmux: skipped, tmux or cacafire (caca-utils) is not installed.\n");
  }
  std::printf("\n");

  // The first title in the folder creates the hall of fame; the medians
  // below are of titles that find it.
  TitleFigures title = MeasureStartToTitle(options, folder);
  std::printf("Start to title with /notitle (%zu runs): median %.2f ms, min %.2f, max %.2f\n\n",
              title.ms.size(), Percentile(title.ms, 50),
              title.ms.empty() ? 0 : *std::min_element(title.ms.begin(), title.ms.end()),
              title.ms.empty() ? 0 : *std::max_element(title.ms.begin(), title.ms.end()));

  std::printf("A key during the intro to the title's last line (median of %d):\n", ExitRuns);
  for (size_t bytesPerMs : {size_t{0}, size_t{1000}, size_t{100}, size_t{10}}) {
    std::vector<double> ms;
    for (int run = 0; run < ExitRuns; ++run) {
      double m = MeasureIntroExit(options, folder, bytesPerMs);
      if (m >= 0) ms.push_back(m);
    }
    if (bytesPerMs == 0)
      std::printf("  reader as fast as it can %10.2f ms\n", Percentile(ms, 50));
    else
      std::printf("  reader of %4zu kB/s      %10.2f ms   (%.0f ms to read one 24-bit frame)\n",
                  bytesPerMs, Percentile(ms, 50), trueColorBytes / static_cast<double>(bytesPerMs));
  }
  std::printf("\n");

  std::printf("Question loop, one player, answers Y and N in turn:\n");
  std::printf("  %-12s %9s %10s %15s\n", "test", "answered", "bytes", "bytes/question");
  long long allBytes = 0;
  int allAnswered = 0;
  double worstAverage = 0;
  for (const TestFile& test : ShippedTests) {
    auto f = MeasureQuestionLoop(options, folder, test);
    if (!f) {
      std::printf("  %-12s (not available)\n", test.name);
      continue;
    }
    const double average = f->answered ? static_cast<double>(f->bytes) / f->answered : 0;
    worstAverage = std::max(worstAverage, average);
    allBytes += f->bytes;
    allAnswered += f->answered;
    std::printf("  %-12s %9d %10lld %15.1f\n", f->name.c_str(), f->answered, f->bytes, average);
  }
  const double loopAverage = allAnswered ? static_cast<double>(allBytes) / allAnswered : 0;
  std::printf("  %-12s %9d %10lld %15.1f\n\n", "all", allAnswered, allBytes, loopAverage);

  const double echoMedian = Percentile(g_keyToEcho, 50) / 1000.0;
  const double echoP99 = Percentile(g_keyToEcho, 99) / 1000.0;
  std::printf("Key to echo (%zu keys): median %.3f ms, 99th percentile %.3f ms\n\n",
              g_keyToEcho.size(), echoMedian, echoP99);

  const double peakMb = static_cast<double>(g_peakRssKb) / 1024.0;
  std::printf("Peak resident memory over all runs: %.2f MB\n\n", peakMb);

  const double titleMedian = Percentile(title.ms, 50);
  std::printf("Targets (the CPU of one intro frame, <= 50 us, is BM_IntroFrame/24bit above):\n");
  std::printf("  intro frames/s 60..80, answering reader or not: %.1f..%.1f  %s\n", worstRate, bestRate,
              Verdict(worstRate >= 60 && bestRate <= 80));
  std::printf("  intro bytes/s <= 250 kB/s: %.1f kB/s  %s\n", mostBytesPerSecond / 1000.0,
              Verdict(mostBytesPerSecond > 0 && mostBytesPerSecond <= 250000));
  std::printf("  intro CPU <= 2%% of a core: %.2f%%  %s\n", mostCpu * 100.0,
              Verdict(mostCpu > 0 && mostCpu <= 0.02));
  if (ours.ran && caca.ran)
    std::printf("  in tmux, with the server, <= 1/3 of cacafire's: %.2f%% against %.2f%% (%.2f)  %s\n",
                ours.both() * 100, caca.both() * 100, ours.both() / caca.both(),
                Verdict(ours.both() * 3 <= caca.both()));
  std::printf("  bytes per intro frame, 24-bit <= 9000: %.0f  %s\n", trueColorBytes,
              Verdict(trueColorBytes > 0 && trueColorBytes <= 9000));
  std::printf("  bytes per question shown and answered <= 300 (worst test): %.1f  %s\n",
              worstAverage, Verdict(allAnswered > 0 && worstAverage <= 300));
  std::printf("  key to echo median < 1 ms: %.3f ms  %s\n", echoMedian,
              Verdict(!g_keyToEcho.empty() && echoMedian < 1.0));
  std::printf("  start to title with /notitle < 20 ms: %.2f ms  %s\n", titleMedian,
              Verdict(!title.ms.empty() && titleMedian < 20.0));
  std::printf("  peak resident memory < 8 MB: %.2f MB  %s\n", peakMb,
              Verdict(g_peakRssKb > 0 && peakMb < 8.0));
  return 0;
}
