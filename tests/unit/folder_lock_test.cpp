// The wait for the folder's lock while another game holds it: as long as it
// takes, with the notice on the bottom row once the wait has lasted a
// moment, the row as it was afterwards, the keys typed meanwhile kept for the
// game and Ctrl-C ending the program. The wait goes by the memory display's
// clock, which its waits move on; they call the test, which plays the other
// game.
#include "folder_lock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "colors.h"
#include "console.h"
#include "memory_console.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::OtherGamesLock;
using testing::ScopedTempDir;
using testing::StopOf;

constexpr int BottomRow = 25;

bool NoticeShown(const std::string& notice) {
  return RowText(BottomRow, 1, static_cast<int>(notice.size())) == notice;
}

// Something of the game's own on the bottom row, the cursor and colour set.
void DrawBottomRow() {
  GotoXY(1, BottomRow);
  SetTextColor(Cyan);
  WriteText("P1: Y   P2: N");
  GotoXY(14, BottomRow);
  SetTextColor(Green);
}

void ExpectBottomRowAsDrawn() {
  EXPECT_EQ(RowTrimmed(BottomRow), "P1: Y   P2: N");
  EXPECT_EQ(ForegroundAt(1, BottomRow), Cyan);
  EXPECT_EQ(ForegroundAt(20, BottomRow), LightGray) << "the blanks as they were";
  EXPECT_EQ(WhereX(), 14);
  EXPECT_EQ(WhereY(), BottomRow);
  WriteText("x");
  EXPECT_EQ(ForegroundAt(14, BottomRow), Green) << "the game's colour again";
}

TEST(FolderLock, AFreeLockIsTakenAtOnceAndNothingIsShown) {
  ScopedTempDir dir;
  MemoryDisplay display;
  int waits = 0;
  display.whileWaiting = [&](int) { ++waits; };
  DrawBottomRow();
  FileLock lock;
  takeFolderLock(lock, HofLockNotice);
  EXPECT_GE(lock.fd, 0);
  EXPECT_EQ(waits, 0);
  ExpectBottomRowAsDrawn();
}

TEST(FolderLock, ALongWaitIsSaidOnTheBottomRowInLightGreyAndTheRowComesBack) {
  struct Case {
    const char* notice;
  };
  const Case cases[] = {{HofLockNotice}, {SavedGameLockNotice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    ScopedTempDir dir;
    MemoryDisplay display;
    OtherGamesLock other(FolderLockName);
    ASSERT_TRUE(other.held());
    DrawBottomRow();
    // Keys typed while the game waits.
    display.type("ab");
    int waitsWithNotice = 0;
    int64_t shownAt = -1;
    bool colourRight = false;
    display.whileWaiting = [&](int ms) {
      if (NoticeShown(c.notice)) {
        if (++waitsWithNotice == 1) shownAt = display.clockMs - ms;  // when this wait began
        colourRight = ForegroundAt(1, BottomRow) == LightGray &&
                      ForegroundAt(static_cast<int>(std::string(c.notice).size()), BottomRow) == LightGray;
        // The other game finishes a few tries after the notice appeared.
        if (waitsWithNotice == 3) other.release();
      } else {
        EXPECT_LE(display.clockMs, LockNoticeAfterMs) << "the notice appears after a moment";
      }
    };
    FileLock lock;
    takeFolderLock(lock, c.notice);
    EXPECT_GE(lock.fd, 0);
    EXPECT_EQ(waitsWithNotice, 3) << "waited, noticed, for as long as the other held it";
    EXPECT_TRUE(colourRight);
    EXPECT_EQ(shownAt, LockNoticeAfterMs) << "the notice appears once the wait has lasted its time";
    EXPECT_EQ(display.clockMs, shownAt + 3 * LockRetryMs) << "each try waits its turn in full";
    EXPECT_FALSE(NoticeShown(c.notice)) << "the notice goes with the wait";
    ExpectBottomRowAsDrawn();
    EXPECT_EQ(ReadKey(), 'a') << "keys typed meanwhile are the game's";
    EXPECT_EQ(ReadKey(), 'b');
  }
}

TEST(FolderLock, AShortWaitShowsNothing) {
  ScopedTempDir dir;
  MemoryDisplay display;
  OtherGamesLock other(FolderLockName);
  ASSERT_TRUE(other.held());
  DrawBottomRow();
  int waits = 0;
  display.whileWaiting = [&](int) {
    EXPECT_FALSE(NoticeShown(HofLockNotice));
    if (++waits == 2) other.release();
  };
  FileLock lock;
  takeFolderLock(lock, HofLockNotice);
  EXPECT_GE(lock.fd, 0);
  EXPECT_EQ(waits, 2);
  ExpectBottomRowAsDrawn();
}

TEST(FolderLock, CtrlCWhileWaitingEndsTheProgramWith255) {
  ScopedTempDir dir;
  MemoryDisplay display;
  OtherGamesLock other(FolderLockName);
  ASSERT_TRUE(other.held());
  SetBreakHandlerInstalled(true);  // as in every screen of the game
  display.type("x\x03");
  FileLock lock;
  const ProgramExit stop = StopOf([&] { takeFolderLock(lock, HofLockNotice); });
  EXPECT_EQ(stop.code, 255);
  EXPECT_EQ(stop.message, "^C");
  EXPECT_EQ(lock.fd, -1);
  EXPECT_TRUE(other.held());
}

}  // namespace
}  // namespace snm
