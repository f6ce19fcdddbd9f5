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

void CopyFiles(const std::string& from, const std::string& to) {
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file()) fs::copy_file(e.path(), to / e.path().filename());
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

// The upgrade of an untouched earlier question file at start, killed at each
// of its system calls: the saved game made against the old questions is set
// aside before the file is replaced, so no kill leaves the new questions with
// the old saved game, and the next start finishes what the killed one began.
TEST(ReliabilityKilled, AnUpgradeKilledAtAnySystemCallNeverLeavesTheOldSaveWithNewQuestions) {
  if (StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string earlier = ReadBytes(std::string(SNM_SOURCE_DIR) + "/tests/data/earlier/Pur200.tes");
  const std::string shipped = ReadBytes(std::string(SNM_QUESTIONS_DIR) + "/Pur200.tes");
  ASSERT_FALSE(earlier.empty());
  ASSERT_NE(earlier, shipped);
  const std::string step = std::string("update:") + SNM_QUESTIONS_DIR;
  Folder base;
  ASSERT_EQ(RunDriver({"save:1"}, base.path()).exitCode, 0);
  WriteBytes(base.at("Pur200.tes"), earlier);
  const std::string save = ReadBytes(base.at("Pur200.sav"));
  ASSERT_FALSE(save.empty());

  Folder traced;
  CopyFiles(base.path(), traced.path());
  const std::string log = traced.path() + ".log";
  const Outcome whole = RunProgram(Traced(log, {}, step), traced.path(), KillTimeLimitMs);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  ASSERT_EQ(whole.out, "update: New questions in test 3: its saved game was set aside.\n");
  const std::vector<Call> calls = StepCalls(ReadBytes(log));
  ASSERT_GT(calls.size(), 5u);

  int oldWithSave = 0, oldSaveAside = 0, newSaveAside = 0, newWithOldSave = 0;
  for (const Call& call : calls) {
    const std::string where = "killed at " + call.name + " #" + std::to_string(call.nth);
    Folder run;
    CopyFiles(base.path(), run.path());
    const std::string killLog = run.path() + ".log";
    const std::string inject = "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth);
    const Outcome o = RunProgram(Traced(killLog, {"-e", inject}, step), run.path(), KillTimeLimitMs);
    EXPECT_NE(ReadBytes(killLog).find("+++ killed by SIGKILL +++"), std::string::npos) << where;
    fs::remove(killLog);
    EXPECT_FALSE(o.timedOut) << where;

    const std::string questions = ReadBytes(run.at("Pur200.tes"));
    const bool saveInPlace = fs::exists(run.at("Pur200.sav"));
    if (questions == shipped) {
      ++(saveInPlace ? newWithOldSave : newSaveAside);
      EXPECT_FALSE(saveInPlace) << where << ": the old saved game stands beside the new questions";
    } else {
      EXPECT_EQ(questions, earlier) << where << ": the question file is neither the old nor the new one";
      ++(saveInPlace ? oldWithSave : oldSaveAside);
    }
    // The next start finishes the upgrade.
    const Outcome next = RunDriver({step}, run.path());
    EXPECT_EQ(next.exitCode, 0) << where << ", started again: " << next.err;
    EXPECT_EQ(ReadBytes(run.at("Pur200.tes")), shipped) << where << ", started again";
    EXPECT_FALSE(fs::exists(run.at("Pur200.sav"))) << where << ", started again";
    EXPECT_EQ(ReadBytes(run.at("Pur200.sav.old")), save) << where << ": set aside, not lost";
    EXPECT_FALSE(HasTemporaryFile(run.path())) << where << ", started again";
  }
  EXPECT_GT(oldWithSave, 0);
  EXPECT_GT(newSaveAside, 0);
  std::cout << "[figure] upgrade killed at each of " << calls.size()
            << " system calls: old questions with their saved game " << oldWithSave
            << ", old questions with the saved game set aside " << oldSaveAside
            << ", new questions with the saved game set aside " << newSaveAside
            << ", new questions with the old saved game " << newWithOldSave << std::endl;
}

}  // namespace
}  // namespace snm::reliability
