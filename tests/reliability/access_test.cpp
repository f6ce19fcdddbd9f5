// Files the player may not change: a read-only file, a read-only folder and
// a read-only mount, with the game run as an unprivileged user (root would
// pass over permission bits). Every write stops with 5, "access denied", and
// the folder is left byte for byte as it was. Root only, to set the scene
// and change user; skipped otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "setup.h"
#include "support.h"

namespace snm::reliability {
namespace {

namespace fs = std::filesystem;

constexpr int DriverUsageCode = 64;

struct AccessCase {
  const char* what;
  std::vector<std::string> steps;
  const char* removed;  // a file taken away first, or ""
  int code;
};

// Every file of the folder with its bytes.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : NamesIn(dir)) files[name] = ReadBytes(dir + "/" + name);
  return files;
}

class ReliabilityAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "changing user needs root";
    if (SetprivPath().empty()) GTEST_SKIP() << "setpriv is not installed";
    // A copy of the driver that the unprivileged user may run.
    fs::permissions(tools_.path(), fs::perms(0755));
    driver_ = tools_.at("snm_file_driver");
    fs::copy_file(DriverPath(), driver_);
    fs::permissions(driver_, fs::perms(0755));
    // Without arguments the driver only tells its usage (64): anything else
    // means the user cannot change or cannot reach the copy here.
    const Outcome probe = RunDriverAsNobody(driver_, {}, tools_.path());
    if (probe.exitCode != DriverUsageCode)
      GTEST_SKIP() << "user " << NobodyId << " cannot run the driver here: " << probe.describe()
                   << " " << probe.err;
  }

  // The game's files as a game leaves them, all writable by anyone.
  static void Populate(const std::string& dir) {
    const Outcome made = RunDriver({"title", "enter:70:Old", "save:1"}, dir);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    WriteBytes(dir + "/Pur200.tes", QuestionFileOfSize(TestCatalogue[3].expectedSize));
    for (const std::string& name : NamesIn(dir)) fs::permissions(dir + "/" + name, fs::perms(0666));
  }

  // Runs each case in a folder that `prepare` makes read-only in its way.
  template <typename Prepare>
  void RunCases(const char* place, const std::vector<AccessCase>& cases, Prepare prepare) {
    for (const AccessCase& c : cases) {
      const std::string what = std::string(place) + ", " + c.what;
      Folder folder;
      if (!prepare(folder, c)) GTEST_SKIP() << what << ": the system refused the scene";
      const auto before = Contents(folder.path());
      const Outcome o = RunDriverAsNobody(driver_, c.steps, folder.path());
      std::cout << "[figure] " << what << ": " << o.describe() << ", "
                << (o.err.empty() ? o.out.substr(0, o.out.find('\n')) + "\n" : o.err);
      EXPECT_EQ(o.exitCode, c.code) << what << ": " << o.describe() << " " << o.err << o.out;
      if (c.code != 0) {
        EXPECT_EQ(o.err.rfind("Runtime error " + std::to_string(c.code) + ": ", 0), 0u)
            << what << ": " << o.err;
      }
      EXPECT_EQ(Contents(folder.path()), before) << what << ": the folder is left as it was";
    }
  }

  Folder tools_;
  std::string driver_;
};

TEST_F(ReliabilityAccess, AReadOnlyFileIsNeverWritten) {
  const std::vector<AccessCase> cases = {
      {"purity.hof, an entry", {"enter:55:Ivy"}, "", 5},
      // The hall of fame is opened for reading and writing by every reader.
      {"purity.hof, the viewer", {"view"}, "", 5},
      {"Pur200.sav, a save over it", {"save:2"}, "", 5},
      {"Pur200.sav, resumed", {"menu:3:Y", "questions"}, "", 5},
      // Question files are only read.
      {"Pur200.tes, a new test", {"menu:3:N", "questions"}, "", 0},
  };
  RunCases("read-only file", cases, [](Folder& folder, const AccessCase& c) {
    Populate(folder.path());
    fs::permissions(folder.path(), fs::perms(0777));
    const std::string what = c.what;
    const std::string file = what.substr(0, what.find(','));
    fs::permissions(folder.at(file), fs::perms(0444));
    return true;
  });
}

TEST_F(ReliabilityAccess, NothingIsWrittenInAReadOnlyFolder) {
  const std::vector<AccessCase> cases = {
      {"an entry, lock file present", {"enter:55:Ivy"}, "", 5},
      {"an entry, no lock file yet", {"enter:55:Ivy"}, "purity.hof.lock", 5},
      {"a new hall of fame", {"title"}, "purity.hof", 5},
      {"a save over the old one", {"save:2"}, "", 5},
      // The saved game is read; its deletion fails unreported, so it stays
      // on disk and the menu offers it again.
      {"a resume", {"menu:3:Y", "questions"}, "", 0},
  };
  RunCases("read-only folder", cases, [](Folder& folder, const AccessCase& c) {
    Populate(folder.path());
    if (*c.removed) fs::remove(folder.at(c.removed));
    fs::permissions(folder.path(), fs::perms(0555));
    return true;
  });
}

TEST_F(ReliabilityAccess, NothingIsWrittenOnAReadOnlyMount) {
  const std::vector<AccessCase> cases = {
      {"an entry", {"enter:55:Ivy"}, "", 5},
      {"a new hall of fame", {"title"}, "purity.hof", 5},
      {"a save over the old one", {"save:2"}, "", 5},
      {"a resume", {"menu:3:Y", "questions"}, "", 5},
  };
  RunCases("read-only mount", cases, [](Folder& folder, const AccessCase& c) {
    if (!folder.mountTmpfs(1 << 20)) return false;
    Populate(folder.path());
    if (*c.removed) fs::remove(folder.at(c.removed));
    return folder.remountReadOnly();
  });
}

// An upgrade of an untouched earlier question file that cannot be made is
// left out, and the game plays the copy as it is: its size is not the
// shipped one, so the menu shows "File Was Modified", and its saved game
// stays where it was.
TEST_F(ReliabilityAccess, AnUpgradeThatCannotBeMadeIsLeftOutAndTheGamePlays) {
  // The installed folders: this program's files, one whose Pur200.tes
  // nobody may read, one with a folder in its place.
  Folder unreadable, folderInPlace;
  for (Folder* shipped : {&unreadable, &folderInPlace}) fs::permissions(shipped->path(), fs::perms(0755));
  const std::string ownFile = ReadBytes(std::string(SNM_QUESTIONS_DIR) + "/Pur200.tes");
  WriteBytes(unreadable.at("Pur200.tes"), ownFile);
  fs::permissions(unreadable.at("Pur200.tes"), fs::perms(0));
  fs::create_directory(folderInPlace.at("Pur200.tes"));
  const std::string update = "update:";
  const std::vector<AccessCase> cases = {
      {"a read-only copy", {update + SNM_QUESTIONS_DIR, "menu:3:N"}, "", 0},
      {"a read-only folder, no lock file", {update + SNM_QUESTIONS_DIR, "menu:3:N"}, "purity.hof.lock", 0},
      {"an installed file nobody may read", {update + unreadable.path(), "menu:3:N"}, "", 0},
      {"a folder in place of the installed file", {update + folderInPlace.path(), "menu:3:N"}, "", 0},
  };
  const std::string earlier = ReadBytes(std::string(SNM_SOURCE_DIR) + "/tests/data/earlier/Pur200.tes");
  RunCases("upgrade", cases, [&](Folder& folder, const AccessCase& c) {
    const Outcome made = RunDriver({"title", "save:1"}, folder.path());
    EXPECT_EQ(made.exitCode, 0) << made.err;
    WriteBytes(folder.at("Pur200.tes"), earlier);
    for (const std::string& name : NamesIn(folder.path())) fs::permissions(folder.at(name), fs::perms(0666));
    if (*c.removed) fs::remove(folder.at(c.removed));
    const std::string what = c.what;
    if (what == "a read-only copy") fs::permissions(folder.at("Pur200.tes"), fs::perms(0444));
    fs::permissions(folder.path(), fs::perms(what.find("read-only folder") != std::string::npos ? 0555 : 0777));
    return true;
  });
  // What the game then shows of the test, in the first of the cases.
  Folder folder;
  ASSERT_EQ(RunDriver({"save:1"}, folder.path()).exitCode, 0);
  WriteBytes(folder.at("Pur200.tes"), earlier);
  fs::permissions(folder.path(), fs::perms(0777));
  for (const std::string& name : NamesIn(folder.path())) fs::permissions(folder.at(name), fs::perms(0666));
  fs::permissions(folder.at("Pur200.tes"), fs::perms(0444));
  const Outcome o = RunDriverAsNobody(driver_, {update + SNM_QUESTIONS_DIR, "menu:3:N"}, folder.path());
  EXPECT_EQ(o.exitCode, 0) << o.describe() << " " << o.err;
  EXPECT_EQ(o.out, "update: nothing set aside\nmenu: test 3 not offered:   File Was Modified    \n");
}

}  // namespace
}  // namespace snm::reliability
