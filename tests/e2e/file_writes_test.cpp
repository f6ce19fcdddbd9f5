// The game's writes through the real program: a save or a hall-of-fame entry
// ended by a signal in the middle of its write leaves no temporary file and
// the old file as it was; a link planted as the hall of fame's lock file
// stops the entry with error 5 and makes no file anywhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_steps.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Which of the game's writes is ended.
enum class Write { Save, HallOfFame };

std::vector<std::string> TemporaryFiles(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
  }
  return names;
}

// From the title to question 1 of the test with that digit, one player.
void ToFirstQuestion(Session& s, const std::string& digit) {
  StartTest(s, digit, "1");
  ASSERT_NE(s.waitForFirstQuestion(), 0) << s.screenText();
}

// Plays up to the moment the write starts: S at question 1 of the
// 200-question test, or the 100-question test answered NO throughout (a
// purity of 100, which enters the FameList of a blank table) and a name.
void PlayToTheWrite(Session& s, Write write) {
  if (write == Write::Save) {
    ToFirstQuestion(s, "3");
    s.send("s");
    return;
  }
  ToFirstQuestion(s, "1");
  s.send(std::string(100, 'n'));
  ASSERT_NE(s.waitForTextAnywhere("You have finished the purity test", 10000), 0) << s.screenText();
  s.send(" ");
  ASSERT_NE(s.waitForTextAnywhere("Please enter your name for all prosperity"), 0) << s.screenText();
  s.send("Ann\r");
}

TEST(FileWrites, ASignalDuringAWriteLeavesNoTemporaryFileAndTheOldFile) {
  if (std::string(SNM_STRACE).empty()) GTEST_SKIP() << "strace is not installed";
  struct Case {
    Write write;
    int signal;
    const char* file;  // the file written, absent or empty before
  };
  const Case cases[] = {
      {Write::Save, SIGTERM, "Pur200.sav"},
      {Write::Save, SIGHUP, "Pur200.sav"},
      {Write::HallOfFame, SIGTERM, "purity.hof"},
      {Write::HallOfFame, SIGHUP, "purity.hof"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + ", " + strsignal(c.signal);
    TempDir dir;
    if (!dir.copyQuestionFile("Pur100M.tes") || !dir.copyQuestionFile("Pur200.tes"))
      GTEST_SKIP() << "no question files";
    // An empty hall of fame reads as a blank one, and the title screen,
    // which finds it, writes nothing: the first sync of a file is the one
    // of the temporary file of the write under test, full-size by then.
    dir.write("purity.hof", "");
    SessionOptions o = InFolder(dir);
    const std::string inject = std::string("inject=fsync:signal=") +
                               (c.signal == SIGTERM ? "SIGTERM" : "SIGHUP") + ":when=1";
    o.wrapper = {SNM_STRACE, "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", inject};
    Session s(o);
    PlayToTheWrite(s, c.write);
    const int status = s.waitExit(10000);
    ASSERT_NE(status, -1) << what << ": still running\n" << s.screenText();
    ASSERT_TRUE(WIFSIGNALED(status)) << what << ": " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal) << what;
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{}) << what;
    if (c.write == Write::Save)
      EXPECT_FALSE(dir.exists(c.file)) << what << ": no saved game";
    else
      EXPECT_EQ(dir.read(c.file), "") << what << ": the hall of fame as it was";
    EXPECT_FALSE(s.altScreen()) << what << ": the terminal is restored";
  }
}

TEST(FileWrites, ALinkAsTheLockFileStopsTheEntryWith5AndMakesNothing) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files";
  const fs::path outside = fs::temp_directory_path() / ("snm-e2e-outside-" + std::to_string(getpid()));
  fs::remove(outside);
  fs::create_symlink(outside, dir.file("purity.hof.lock"));
  // A hall of fame already there (an empty one reads as blank), so that the
  // title creates none: that creation takes the same lock and would stop
  // first.
  dir.write("purity.hof", "");
  Session s(InFolder(dir));
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  const std::string hall = dir.read("purity.hof");
  PlayToTheWrite(s, Write::HallOfFame);
  const int status = s.waitExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5);
  const std::string& raw = s.raw();
  const size_t report = raw.find("Runtime error 5: cannot lock purity.hof.lock: ");
  ASSERT_NE(report, std::string::npos) << raw.substr(raw.size() > 300 ? raw.size() - 300 : 0);
  EXPECT_GT(report, raw.rfind("\x1b[?1049l")) << "on the normal screen";
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "nothing made outside the folder";
  EXPECT_TRUE(fs::is_symlink(dir.file("purity.hof.lock"))) << "the link is left as it is";
  EXPECT_EQ(dir.read("purity.hof"), hall) << "the hall of fame as it was";
  EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
}

// A file size limit (`ulimit -f`) smaller than the hall of fame: the write
// fails as on a full disk, with error 101 and its line, instead of the
// signal of the limit ending the game; the old file is kept and no
// temporary file is left.
TEST(FileWrites, AFileSizeLimitStopsTheWriteWith101AndKeepsTheFile) {
  struct Case {
    const char* what;
    bool hallOfFameThere;  // the entry writes it; otherwise the title creates it
  };
  const Case cases[] = {{"the title's creation", false}, {"an entry", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!dir.copyQuestionFile("Pur100M.tes")) GTEST_SKIP() << "no question files";
    // An empty hall of fame reads as blank; its first entry writes it whole.
    if (c.hallOfFameThere) dir.write("purity.hof", "");
    SessionOptions o = InFolder(dir);
    // 2 blocks of 512 bytes: room for the lock file, not for 3720 bytes.
    o.wrapper = {"/bin/sh", "-c", "ulimit -f 2 && exec \"$@\"", "sh"};
    Session s(o);
    if (c.hallOfFameThere) {
      ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
      PlayToTheWrite(s, Write::HallOfFame);
    }
    const int status = s.waitExit(10000);
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                           : std::to_string(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    const std::string& raw = s.raw();
    const size_t report = raw.find("Runtime error 101: cannot write purity.hof: disk full");
    ASSERT_NE(report, std::string::npos) << raw.substr(raw.size() > 300 ? raw.size() - 300 : 0);
    EXPECT_GT(report, raw.rfind("\x1b[?1049l")) << "on the normal screen";
    EXPECT_EQ(dir.exists("purity.hof"), c.hallOfFameThere);
    if (c.hallOfFameThere) {
      EXPECT_EQ(dir.read("purity.hof"), "") << "the file as it was";
    }
    EXPECT_EQ(TemporaryFiles(dir), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace e2e
