// The lock file taken away or replaced while a game holds its lock: another
// game then opens the name anew and locks the new file at once. The first
// game looks at its lock before it writes and, finding it no longer the
// folder's, takes the lock again and reads the hall of fame again, so the
// other game's entries stay. The first game is stopped by strace just after
// it has read the hall of fame under its lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "halloffame.h"
#include "support.h"

namespace snm::reliability {
namespace {

namespace fs = std::filesystem;

// How long the stopped game is looked for before the scene counts as failed.
constexpr int SceneLimitMs = 20000;

// The read that comes first after the step's first lock taken: the hall of
// fame read again under the lock.
int ReadUnderTheLock(const std::vector<Call>& calls) {
  bool locked = false;
  for (const Call& call : calls) {
    if (call.name == "flock" && call.line.find("LOCK_EX") != std::string::npos &&
        call.line.find("= 0") != std::string::npos)
      locked = true;
    else if (locked && call.name == "read")
      return call.nth;
  }
  return 0;
}

// The process that strace started: its one child.
pid_t TracedChild(pid_t tracer) {
  const std::string children = ReadBytes("/proc/" + std::to_string(tracer) + "/task/" +
                                         std::to_string(tracer) + "/children");
  return static_cast<pid_t>(std::atoi(children.c_str()));
}

TEST(ReliabilityLockReplaced, AnotherGamesEntriesStayWhenTheLockFileGoesWhileHeld) {
  if (StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  struct Case {
    const char* what;
    bool replaced;  // a new ordinary file renamed over it, else removed
  };
  const Case cases[] = {{"the lock file removed", false},
                        {"the lock file replaced by an ordinary file", true}};
  const std::string stepA = "enter:55:Ann";
  // Where the first game reads the hall of fame under its lock, from one
  // whole run: the same program makes the same calls.
  int nth = 0;
  {
    Folder traced;
    ASSERT_EQ(RunDriver({"title"}, traced.path()).exitCode, 0);
    const std::string log = traced.path() + ".log";
    const Outcome whole = RunProgram(Traced(log, {}, stepA), traced.path());
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    nth = ReadUnderTheLock(StepCalls(ReadBytes(log)));
    ASSERT_GT(nth, 0);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    ASSERT_EQ(RunDriver({"title"}, folder.path()).exitCode, 0);
    const std::string log = folder.path() + ".log";
    const std::string inject = "inject=read:signal=SIGSTOP:when=" + std::to_string(nth);
    Process gameA = Start(Traced(log, {"-e", inject}, stepA), folder.path());
    // The first game stops holding the lock, the hall of fame read.
    bool stopped = false;
    for (int waited = 0; waited < SceneLimitMs && !stopped; waited += 10) {
      stopped = ReadBytes(log).find("--- stopped by SIGSTOP ---") != std::string::npos;
      if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(stopped) << "the first game never reached its read under the lock";
    const pid_t driverA = TracedChild(gameA.pid);
    ASSERT_GT(driverA, 0);

    const std::string lockPath = folder.at(HofLockName);
    if (c.replaced) {
      WriteBytes(lockPath + ".new", "");
      ASSERT_EQ(std::rename((lockPath + ".new").c_str(), lockPath.c_str()), 0);
    } else {
      ASSERT_TRUE(fs::remove(lockPath));
    }
    // The second game finds no lock held on what the name now names, and
    // enters its result in both lists.
    const Outcome b = RunDriver({"enter:60:Bea"}, folder.path());
    EXPECT_EQ(b.exitCode, 0) << b.describe() << " " << b.err;
    EXPECT_EQ(b.out, "enter: 2 entries\n");

    ::kill(driverA, SIGCONT);
    const Outcome a = Finish(gameA, SceneLimitMs);
    EXPECT_EQ(a.exitCode, 0) << a.describe() << " " << a.err;
    EXPECT_EQ(a.out, "enter: 2 entries\n");

    HofFile hof;
    const std::string after = ReadBytes(folder.at(HofFileName));
    ASSERT_EQ(after.size(), HofRecordSize);
    hofFromBytes(reinterpret_cast<const uint8_t*>(after.data()), hof);
    EXPECT_EQ(hofName(hof.tables[2], 1), "Bea") << "the second game's entries stay";
    EXPECT_EQ(hofName(hof.tables[2], 2), "Ann");
    EXPECT_EQ(hofName(hof.tables[2], 11), "Ann");
    EXPECT_EQ(hofName(hof.tables[2], 12), "Bea");
  }
}

}  // namespace
}  // namespace snm::reliability
