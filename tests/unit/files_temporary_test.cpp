// The temporary files of a whole-file replacement: what a game that died in
// the middle of a write left is removed by the next write of that file, a
// running writer's file is left alone, and anything but an ordinary file
// under a temporary name stops the write before anything is made.
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "files.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;

// The id of a process that has ended.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::string TempName(const std::string& file, long pid, int attempt) {
  return "." + file + "." + std::to_string(pid) + "." + std::to_string(attempt) + ".tmp";
}

TEST(ConsoleTempFiles, TheNextWriteRemovesWhatDeadWritersLeftAndNothingElse) {
  ScopedTempDir dir;
  const long dead = DeadPid();
  const long own = ::getpid();
  const long running = ::getppid();
  ASSERT_TRUE(::kill(static_cast<pid_t>(running), 0) == 0 || errno == EPERM) << "the parent runs";
  struct Case {
    std::string name;
    bool removed;
    bool beforeRestart = false;  // last written before the system started
  };
  const Case cases[] = {
      {TempName("purity.hof", dead, 0), true},
      {TempName("purity.hof", dead, 17), true},
      {TempName("PURITY.HOF", dead, 0), true},  // letter case aside, as every name
      {TempName("purity.hof", own, 3), true},   // an earlier program with this id
      {TempName("purity.hof", running, 0), false},
      {TempName("purity.hof", running, 1), true, true},
      {TempName("Pur200.sav", dead, 0), false},  // another file's
      {".purity.hof." + std::to_string(dead) + ".tmp", false},
      {TempName("purity.hof", dead, 0).substr(1), false},
      {".purity.hof.x" + std::to_string(dead) + ".0.tmp", false},
      {TempName("purity.hof", dead, 0) + ".bak", false},
      {".purity.hof..0.tmp", false},
  };
  WriteFileBytes("purity.hof", "old");
  std::vector<std::string> kept{"purity.hof"};
  for (const Case& c : cases) {
    WriteFileBytes(c.name, "leftover");
    if (c.beforeRestart) {
      const timespec times[2] = {{1, 0}, {1, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, c.name.c_str(), times, 0), 0);
    }
    if (!c.removed) kept.push_back(c.name);
  }
  // Under a leftover's name, what is no ordinary file was not made by a
  // write: it stays.
  const std::string linkName = TempName("purity.hof", dead, 5);
  const std::string folderName = TempName("purity.hof", dead, 6);
  ASSERT_EQ(::symlink("purity.hof", linkName.c_str()), 0);
  std::filesystem::create_directory(folderName);
  kept.push_back(linkName);
  kept.push_back(folderName);

  ReplaceFile("purity.hof", "new", 3);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(FolderNames(), kept);
  EXPECT_EQ(ReadFileBytes("purity.hof"), "new");
}

// A writer in another pid namespace (another container sharing the folder,
// or a game on another machine) has a process id that names no process
// here, or another one: only its lock on its temporary file tells that it is
// still writing. Its file is left, whatever the id says; once the lock is
// free, the leftover goes.
TEST(ConsoleTempFiles, AWritersLockedFileIsLeftWhateverItsProcessIdSays) {
  ScopedTempDir dir;
  WriteFileBytes("Pur200.sav", "old");
  const std::string theirs = TempName("Pur200.sav", DeadPid(), 0);
  WriteFileBytes(theirs, "their half-written save");
  const int writer = ::open(theirs.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

  ReplaceFile("Pur200.sav", "new", 3);
  EXPECT_EQ(ReadFileBytes("Pur200.sav"), "new");
  EXPECT_EQ(ReadFileBytes(theirs), "their half-written save") << "the other writer's file stays";
  RemoveLeftoverTempFiles("Pur200.sav");
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{theirs, "Pur200.sav"}));

  ::close(writer);  // the writer has died
  RemoveLeftoverTempFiles("Pur200.sav");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"Pur200.sav"});
}

TEST(ConsoleTempFiles, AnythingButAnOrdinaryFileUnderTheTemporaryNameStopsWith5) {
  const std::string outside =
      (std::filesystem::temp_directory_path() / ("snm-outside-" + std::to_string(::getpid())))
          .string();
  struct Case {
    const char* what;
    void (*plant)(const std::string& name, const std::string& outside);
  };
  const Case cases[] = {
      {"a link to a file that does not exist",
       [](const std::string& name, const std::string& to) { ::symlink(to.c_str(), name.c_str()); }},
      {"a link to this folder's file",
       [](const std::string& name, const std::string&) { ::symlink("purity.hof", name.c_str()); }},
      {"a directory",
       [](const std::string& name, const std::string&) { ::mkdir(name.c_str(), 0755); }},
      {"a FIFO",
       [](const std::string& name, const std::string&) { ::mkfifo(name.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFileBytes("purity.hof", "old");
    c.plant(TempName("purity.hof", ::getpid(), 0), outside);
    const std::vector<std::string> before = FolderNames();
    const ProgramExit stop = StopOf([] { ReplaceFile("purity.hof", "new", 3); });
    EXPECT_EQ(stop.code, ErrAccessDenied) << c.what;
    EXPECT_EQ(stop.message,
              "Runtime error 5: cannot write purity.hof: access denied (not an ordinary file)")
        << c.what;
    EXPECT_EQ(FolderNames(), before) << c.what << ": nothing made, nothing removed";
    EXPECT_EQ(ReadFileBytes("purity.hof"), "old") << c.what;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)))
        << c.what << ": no file made outside the folder";
  }
}

}  // namespace
}  // namespace snm
