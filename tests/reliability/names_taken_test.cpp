// A saved game set aside at the upgrade goes to the first name that no entry
// of the folder has, in any letter case. However many names are taken, the
// folder is searched as often: it is listed once for all of them, under the
// lock, rather than once for each name tried.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support.h"

namespace snm::reliability {
namespace {

namespace fs = std::filesystem;

// The step's searches of the folder: each opens "." as a directory.
int FolderSearches(const std::vector<Call>& calls) {
  int searches = 0;
  for (const Call& call : calls)
    if (call.line.find("\".\"") != std::string::npos && call.line.find("O_DIRECTORY") != std::string::npos)
      ++searches;
  return searches;
}

TEST(ReliabilityNamesTaken, TheFolderIsSearchedAsOftenHoweverManySetAsideNamesAreTaken) {
  if (StracePath().empty()) GTEST_SKIP() << "strace is not installed";
  const std::string earlier = ReadBytes(std::string(SNM_SOURCE_DIR) + "/tests/data/earlier/Pur200.tes");
  const std::string step = std::string("update:") + SNM_QUESTIONS_DIR;
  std::vector<int> searches;
  for (int taken : {3, 300}) {
    SCOPED_TRACE(std::to_string(taken) + " names taken");
    Folder folder;
    ASSERT_EQ(RunDriver({"save:1"}, folder.path()).exitCode, 0);
    const std::string save = ReadBytes(folder.at("Pur200.sav"));
    WriteBytes(folder.at("Pur200.tes"), earlier);
    // In capitals, so that no name is found by its exact spelling.
    for (int n = 1; n <= taken; ++n)
      WriteBytes(folder.at("PUR200.SAV.OLD" + (n == 1 ? std::string() : std::to_string(n))), "taken");
    const std::string log = folder.path() + ".log";
    const Outcome o = RunProgram(Traced(log, {}, step), folder.path());
    ASSERT_EQ(o.exitCode, 0) << o.describe() << " " << o.err;
    searches.push_back(FolderSearches(StepCalls(ReadBytes(log))));
    EXPECT_EQ(ReadBytes(folder.at("Pur200.sav.old" + std::to_string(taken + 1))), save);
    for (int n = 1; n <= taken; ++n)
      EXPECT_EQ(ReadBytes(folder.at("PUR200.SAV.OLD" + (n == 1 ? std::string() : std::to_string(n)))),
                "taken");
  }
  std::cout << "[figure] the upgrade's searches of the folder with 3 and 300 set-aside names taken: "
            << searches[0] << " and " << searches[1] << std::endl;
  EXPECT_EQ(searches[0], searches[1]);
}

}  // namespace
}  // namespace snm::reliability
