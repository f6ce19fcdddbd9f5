// A game killed at any moment of a save or of a hall-of-fame write leaves
// the file whole: the old one or the new one, never a mix or a part. The
// driver runs under strace, which kills it with SIGKILL on entry to one
// system call of the write, one run for each system call the write makes.
// A killed game's lock dies with it: the next game takes it at once. A
// temporary file that a kill leaves behind is removed by the next write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace snm::reliability {
namespace {

namespace fs = std::filesystem;

constexpr int KillTimeLimitMs = 20000;

struct KillCase {
  const char* what;
  std::vector<std::string> before;  // the steps that make the old file
  const char* file;
  std::string step;  // one write of the file
};

// One system call of the traced step: its name and which call of that name
// it is since the program started, as strace counts them for injection.
struct Call {
  std::string name;
  int nth;
};

// The calls between the driver's two marks around its step.
std::vector<Call> StepCalls(const std::string& log) {
  static const std::regex line(R"(^\d+\s+([a-z0-9_]+)\()");
  std::map<std::string, int> seen;
  std::vector<Call> calls;
  bool inStep = false;
  std::istringstream in(log);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_search(text, m, line)) continue;
    const int nth = ++seen[m[1]];
    if (text.find("\"snm-step-begins\"") != std::string::npos) {
      inStep = true;
    } else if (text.find("\"snm-step-ends\"") != std::string::npos) {
      inStep = false;
    } else if (inStep) {
      calls.push_back({m[1], nth});
    }
  }
  return calls;
}

void CopyFiles(const std::string& from, const std::string& to) {
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
}

// strace with the driver and its step. A sanitizer's leak check cannot run
// under a tracer, so it is switched off for the traced driver alone.
std::vector<std::string> Traced(const std::string& log, const std::vector<std::string>& options,
                                const std::string& step) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = std::string("ASAN_OPTIONS=") +
                                (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  std::vector<std::string> argv{StracePath(), "-f", "-qq", "-o", log, "-E", sanitizer};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(DriverPath());
  argv.push_back(step);
  return argv;
}

bool LockIsFree(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // no lock file: nobody can hold it
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

bool HasTemporaryFile(const std::string& dir) {
  for (const std::string& name : NamesIn(dir))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
  return false;
}

TEST(ReliabilityKilled, AWriteKilledAtAnySystemCallLeavesTheOldOrTheNewFile) {
  if (StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  std::vector<std::string> tenLow{"title"};
  for (int i = 1; i <= 10; ++i)
    tenLow.push_back("enter:" + std::to_string(i) + ":Low" + std::to_string(i));
  // The new result beats the FameList's last slot but not the ShameList's,
  // so the step writes the file once.
  const KillCase cases[] = {
      {"save", {"save:1"}, "Pur200.sav", "save:2"},
      {"hall-of-fame write", tenLow, "purity.hof", "enter:50:New"},
  };
  for (const KillCase& c : cases) {
    Folder base;
    ASSERT_EQ(RunDriver(c.before, base.path()).exitCode, 0) << c.what;
    const std::string old = ReadBytes(base.at(c.file));
    ASSERT_FALSE(old.empty()) << c.what;

    // One whole run, traced, gives the new file and the step's calls.
    Folder traced;
    CopyFiles(base.path(), traced.path());
    const std::string log = traced.path() + ".log";
    const Outcome whole = RunProgram(Traced(log, {}, c.step), traced.path(), KillTimeLimitMs);
    ASSERT_EQ(whole.exitCode, 0) << c.what << ": " << whole.err;
    const std::vector<Call> calls = StepCalls(ReadBytes(log));
    fs::remove(log);
    const std::string fresh = ReadBytes(traced.at(c.file));
    ASSERT_NE(fresh, old) << c.what << ": the step changes the file";
    ASSERT_GT(calls.size(), 5u) << c.what;

    int oldKept = 0, newWritten = 0, torn = 0, tempLeft = 0, tempRemoved = 0, staleLocks = 0;
    for (const Call& call : calls) {
      const std::string where =
          std::string(c.what) + ", killed at " + call.name + " #" + std::to_string(call.nth);
      Folder run;
      CopyFiles(base.path(), run.path());
      const std::string killLog = run.path() + ".log";
      const std::string inject =
          "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth);
      const Outcome o =
          RunProgram(Traced(killLog, {"-e", inject}, c.step), run.path(), KillTimeLimitMs);
      const std::string trace = ReadBytes(killLog);
      fs::remove(killLog);
      EXPECT_NE(trace.find("+++ killed by SIGKILL +++"), std::string::npos) << where;
      EXPECT_FALSE(o.timedOut) << where;

      const std::string now = ReadBytes(run.at(c.file));
      if (now == old) {
        ++oldKept;
      } else if (now == fresh) {
        ++newWritten;
      } else {
        ++torn;
        ADD_FAILURE() << where << ": the file is neither the old nor the new one (" << now.size()
                      << " bytes)";
      }
      if (HasTemporaryFile(run.path())) {
        ++tempLeft;
        // The next write of the file removes what the killed game left.
        const Outcome next = RunDriver({c.step}, run.path());
        EXPECT_EQ(next.exitCode, 0) << where << ", written again: " << next.err;
        if (HasTemporaryFile(run.path()))
          ADD_FAILURE() << where << ": the next write left the killed game's temporary file";
        else
          ++tempRemoved;
      }
      if (!LockIsFree(run.at("purity.hof.lock"))) {
        ++staleLocks;
        ADD_FAILURE() << where << ": the lock outlived the killed game";
      }
    }
    EXPECT_GT(oldKept, 0) << c.what;
    EXPECT_GT(newWritten, 0) << c.what << ": a kill after the rename keeps the new file";
    std::cout << "[figure] killed mid-write, " << c.what << ": " << calls.size()
              << " system calls, each killed once: old file " << oldKept << ", new file "
              << newWritten << ", torn " << torn << "; temporary file left by " << tempLeft
              << " kills, removed by the next write after " << tempRemoved
              << "; stale locks " << staleLocks << std::endl;
  }
}

}  // namespace
}  // namespace snm::reliability
