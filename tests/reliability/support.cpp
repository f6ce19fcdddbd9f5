/*
 * Runs a program as a child process in a throwaway folder, gathers how it ended and what it
 * printed, and makes and reads the files around it. Start forks the child and fills a Process;
 * Finish polls it until it ends or runs out of time, then reads and deletes its two output files,
 * so a Process is finished once. RunProgram joins the two, and the RunDriver functions build its
 * arguments. Traced builds a strace command, whose log StepCalls turns into a list of calls.
 */
#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace snm::reliability {

namespace fs = std::filesystem;

std::vector<Call> StepCalls(const std::string& log) {
  // A pid, then a name followed at once by "(". A line that resumes an interrupted call starts
  // with "<..." after the pid and does not match, so a call split over two lines counts once.
  static const std::regex line(R"(^\d+\s+([a-z0-9_]+)\()");
  std::map<std::string, int> seen;
  std::vector<Call> calls;
  bool inStep = false;
  std::istringstream in(log);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    // Counted before the marks are looked at, because nth runs from the start of the program:
    // after seven openat calls ahead of the step, its first openat gets 8. The calls carrying the
    // marks are counted too but not listed.
    const int nth = ++seen[m[1]];
    if (text.find("\"snm-step-begins\"") != std::string::npos) {
      inStep = true;
    } else if (text.find("\"snm-step-ends\"") != std::string::npos) {
      inStep = false;
    } else if (inStep) {
      calls.push_back({m[1], nth, text});
    }
  }
  return calls;
}

std::vector<std::string> Traced(const std::string& log, const std::vector<std::string>& options,
                                const std::string& step) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept and ours goes last, so that it wins over an earlier detect_leaks:
  // "a=1" becomes "a=1:detect_leaks=0".
  const std::string sanitizer = std::string("ASAN_OPTIONS=") +
                                (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  // StepCalls relies on -f with -o, which puts the pid at the start of each line. The extra
  // options must come before the driver's path, where strace stops reading its own.
  std::vector<std::string> argv{StracePath(), "-f", "-qq", "-o", log, "-E", sanitizer};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(DriverPath());
  argv.push_back(step);
  return argv;
}

std::string DriverPath() { return SNM_FILE_DRIVER; }
std::string StracePath() { return SNM_STRACE; }
std::string SetprivPath() { return SNM_SETPRIV; }

bool RunningAsRoot() { return ::geteuid() == 0; }

Folder::Folder() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null.
  std::string pattern = (fs::temp_directory_path() / "snm-rel-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

Folder::~Folder() {
  std::error_code ec;
  // Must come before the removal, as a mount point cannot be removed. MNT_DETACH lets it succeed
  // even while something still uses the mount.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  // Make everything removable again: a test may have left a read-only folder.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // A folder gets its permissions when visited, before the iterator's next step goes down into it.
  for (const auto& e : fs::recursive_directory_iterator(path_, ec))
    if (e.is_directory(ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
  fs::remove(path_ + ".log", ec);
}

bool Folder::mountTmpfs(size_t bytes) {
  if (!RunningAsRoot()) return false;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  // Set only after success, as the destructor and remountReadOnly act on it.
  mounted_ = true;
  return true;
}

bool Folder::remountReadOnly() {
  return mounted_ && ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::string Outcome::describe() const {
  if (timedOut) return "timed out";
  if (signal != 0) return "signal " + std::to_string(signal);
  return "exit " + std::to_string(exitCode);
}

Process Start(const std::vector<std::string>& argv, const std::string& dir, bool holdInput) {
  Process p;
  // Beside the folder, so that the folder holds only what the program made.
  static int serial = 0;
  // The pid and serial keep the files of several processes started in one folder apart.
  const std::string base = dir + "." + std::to_string(::getpid()) + "." + std::to_string(++serial);
  p.outFile = base + ".out";
  p.errFile = base + ".err";
  int input[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting the write end, which would stop it from ever
  // seeing the end of its input. The dup2 copy on 0 stays open.
  if (holdInput && ::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  p.pid = ::fork();
  if (p.pid < 0) throw std::runtime_error("fork failed");
  if (p.pid == 0) {
    int in = holdInput ? input[0] : ::open("/dev/null", O_RDONLY);
    int out = ::open(p.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(p.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips the exit handlers and buffered output copied from the parent. A failed setup or
    // exec thus shows as exit code 127.
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (holdInput) {
    ::close(input[0]);
    p.stdinFd = input[1];
  }
  return p;
}

void CloseInput(Process& p) {
  if (p.stdinFd >= 0) ::close(p.stdinFd);
  // Makes a second call harmless: Finish closes the input again after a test has done so.
  p.stdinFd = -1;
}

Outcome Finish(Process& p, int timeoutMs) {
  Outcome o;
  int status = 0;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t r = ::waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) break;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 1.9 s to 2.1 s gives 1000 - 800
    // = 200 ms.
    long long ms = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (ms > timeoutMs) {
      ::kill(p.pid, SIGKILL);
      ::waitpid(p.pid, &status, 0);
      // The status of the killed child is not decoded, so exitCode stays -1 and signal 0.
      o.timedOut = true;
      break;
    }
    timespec pause{0, 2 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  // Held input stays open until here, so a child that reads to the end of it needs CloseInput
  // earlier or runs into the time limit.
  CloseInput(p);
  if (!o.timedOut) {
    if (WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  }
  o.out = ReadBytes(p.outFile);
  o.err = ReadBytes(p.errFile);
  std::error_code ec;
  fs::remove(p.outFile, ec);
  fs::remove(p.errFile, ec);
  return o;
}

Outcome RunProgram(const std::vector<std::string>& argv, const std::string& dir, int timeoutMs) {
  Process p = Start(argv, dir);
  return Finish(p, timeoutMs);
}

Outcome RunDriver(const std::vector<std::string>& steps, const std::string& dir, int timeoutMs) {
  std::vector<std::string> argv{DriverPath()};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return RunProgram(argv, dir, timeoutMs);
}

Outcome RunDriverAsNobody(const std::string& driver, const std::vector<std::string>& steps,
                          const std::string& dir, int timeoutMs) {
  std::vector<std::string> argv{SetprivPath(),
                                "--reuid=" + std::to_string(NobodyId),
                                "--regid=" + std::to_string(NobodyId),
                                "--clear-groups",
                                "--",
                                driver};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return RunProgram(argv, dir, timeoutMs);
}

std::string ReadBytes(const std::string& path) {
  // Only an ordinary file is read: a FIFO would wait for a writer.
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return "";
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Adds whole lines while they fit, then pads. For size 60, the first heading and question take 49
// bytes, the next 36 do not fit, and the 11 left become nine x's and CR LF. A single byte left is
// one x without a line end.
std::string QuestionFileOfSize(size_t size) {
  std::string text;
  int question = 0;
  for (;;) {
    std::string line;
    if (question % 100 == 0) line = "> Section " + std::to_string(question / 100 + 1) + "\r\n";
    line += "Have you ever answered question " + std::to_string(++question) + "?\r\n";
    if (text.size() + line.size() > size) break;
    text += line;
  }
  // The last line takes up what is left, as a question of its own.
  if (text.size() < size) {
    std::string last(size - text.size(), 'x');
    if (last.size() >= 2) last.replace(last.size() - 2, 2, "\r\n");
    text += last;
  }
  return text;
}

}  // namespace snm::reliability
