// A game whose turn at the hall of fame is taken by another waits for it, for
// as long as the other holds it, and then writes; the file keeps everything
// it held. The other game is played by this test holding the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "halloffame.h"
#include "other_games_lock.h"
#include "support.h"

namespace snm::reliability {
namespace {

using HeldLock = test_common::OtherGamesLock;

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

TEST(ReliabilityLockWait, AGameWaitsForItsTurnAndThenWrites) {
  Folder folder;
  ASSERT_EQ(RunDriver({"title"}, folder.path()).exitCode, 0);
  const std::string before = ReadBytes(folder.at(HofFileName));
  HeldLock other(folder.at(HofLockName));
  ASSERT_TRUE(other.held());

  Process game = Start({DriverPath(), "enter:55:Ivy"}, folder.path());
  ::usleep(300 * 1000);
  EXPECT_EQ(ReadBytes(folder.at(HofFileName)), before)
      << "nothing is written while the other holds the lock";
  other.release();
  const Outcome o = Finish(game, 20000);
  EXPECT_EQ(o.exitCode, 0) << o.describe() << " " << o.err;
  HofFile hof;
  const std::string after = ReadBytes(folder.at(HofFileName));
  ASSERT_EQ(after.size(), HofRecordSize);
  hofFromBytes(reinterpret_cast<const uint8_t*>(after.data()), hof);
  EXPECT_EQ(hofName(hof.tables[2], 1), "Ivy");
  EXPECT_EQ(hofName(hof.tables[2], 11), "Ivy");
}

// A held lock always means a live writer (the kernel ends it with its
// holder), however slow: a game that would have given up after five seconds
// now waits, and its entry is written once the turn is free.
TEST(ReliabilityLockWait, ATurnHeldLongerThanFiveSecondsIsWaitedForAndLosesNothing) {
  Folder folder;
  ASSERT_EQ(RunDriver({"title", "enter:70:Old"}, folder.path()).exitCode, 0);
  const std::string before = ReadBytes(folder.at(HofFileName));
  HeldLock other(folder.at(HofLockName));
  ASSERT_TRUE(other.held());

  const double start = Now();
  Process game = Start({DriverPath(), "enter:55:Ivy"}, folder.path());
  // The other game's write takes six seconds (a slow disk's sync).
  while (Now() - start < 6.0) {
    ::usleep(100 * 1000);
    ASSERT_EQ(ReadBytes(folder.at(HofFileName)), before)
        << "nothing is written while the other holds the lock";
  }
  other.release();
  const Outcome o = Finish(game, 20000);
  std::cout << "[figure] lock held by another game for " << std::to_string(Now() - start).substr(0, 4)
            << " s: " << o.describe() << "\n";
  EXPECT_EQ(o.exitCode, 0) << o.describe() << " " << o.err;
  EXPECT_EQ(o.out, "enter: 2 entries\n");
  HofFile hof;
  const std::string after = ReadBytes(folder.at(HofFileName));
  ASSERT_EQ(after.size(), HofRecordSize);
  hofFromBytes(reinterpret_cast<const uint8_t*>(after.data()), hof);
  EXPECT_EQ(hofName(hof.tables[2], 1), "Old");
  EXPECT_EQ(hofName(hof.tables[2], 2), "Ivy");
  EXPECT_EQ(hofName(hof.tables[2], 11), "Ivy");
  EXPECT_EQ(hofName(hof.tables[2], 12), "Old");
  EXPECT_EQ(NamesIn(folder.path()), (std::vector<std::string>{"purity.hof", "purity.hof.lock"}))
      << "no temporary file is left";
}

}  // namespace
}  // namespace snm::reliability
