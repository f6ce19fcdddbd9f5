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

}  // namespace
}  // namespace snm::reliability
