// A disk too full for the save or the hall-of-fame write: the game stops
// with 101 and its one-line report, the previous file is byte for byte as it
// was, and no temporary file is left. The disk is a tiny tmpfs, filled up to
// the room each case leaves (root only; skipped otherwise).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "support.h"

namespace snm::reliability {
namespace {

constexpr size_t DiskBytes = 64 * 1024;
constexpr size_t PageBytes = 4096;

struct FullCase {
  const char* what;
  std::vector<std::string> before;  // steps that make the previous files
  const char* file;                 // the file the step replaces
  std::vector<std::string> steps;
  size_t roomBytes;  // left free on the disk
};

// Fills the disk with one file, then frees `room` bytes of it.
bool FillDisk(const std::string& path, size_t room) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string page(PageBytes, 'f');
  off_t size = 0;
  for (;;) {
    ssize_t n = ::write(fd, page.data(), page.size());
    if (n <= 0) break;
    size += n;
  }
  const bool full = errno == ENOSPC;
  const bool freed =
      ::ftruncate(fd, size > static_cast<off_t>(room) ? size - static_cast<off_t>(room) : 0) == 0;
  ::close(fd);
  return full && freed;
}

TEST(ReliabilityDiskFull, AWriteThatDoesNotFitStopsWith101AndKeepsTheOldFile) {
  const FullCase cases[] = {
      {"hall-of-fame entry, no room", {"title", "enter:70:Old"}, "purity.hof", {"enter:55:Ivy"}, 0},
      {"new hall of fame, no room", {}, "purity.hof", {"title"}, 0},
      {"save, no room", {"save:1"}, "Pur200.sav", {"save:2"}, 0},
      {"save, room for one page of three", {"save:1"}, "Pur200.sav", {"save:2"}, PageBytes},
      {"save, room for two pages of three", {"save:1"}, "Pur200.sav", {"save:2"}, 2 * PageBytes},
  };
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a tmpfs needs root";
  for (const FullCase& c : cases) {
    Folder folder;
    if (!folder.mountTmpfs(DiskBytes)) GTEST_SKIP() << "the system refused a tmpfs mount";
    if (!c.before.empty()) {
      const Outcome made = RunDriver(c.before, folder.path());
      ASSERT_EQ(made.exitCode, 0) << c.what << ": " << made.err;
    }
    const std::string old = ReadBytes(folder.at(c.file));
    ASSERT_TRUE(FillDisk(folder.at("filler"), c.roomBytes)) << c.what;
    const std::vector<std::string> names = NamesIn(folder.path());

    const Outcome o = RunDriver(c.steps, folder.path());
    std::cout << "[figure] disk full, " << c.what << ": " << o.describe() << ", " << o.err;
    EXPECT_EQ(o.exitCode, 101) << c.what << ": " << o.describe() << " " << o.err;
    EXPECT_EQ(o.err.rfind("Runtime error 101: ", 0), 0u) << c.what << ": " << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << c.what << ": one line, " << o.err;
    EXPECT_EQ(ReadBytes(folder.at(c.file)), old) << c.what << ": the previous file is kept";
    std::vector<std::string> expected = names;
    // Every write is made under the folder's lock, whose file holds no bytes
    // and is made on a full disk too.
    if (std::find(names.begin(), names.end(), "purity.hof.lock") == names.end())
      expected.push_back("purity.hof.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(folder.path()), expected) << c.what << ": no temporary file is left";
  }
}

}  // namespace
}  // namespace snm::reliability
