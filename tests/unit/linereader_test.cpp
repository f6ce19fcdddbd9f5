// The question file's line reader: line ends, Ctrl-Z, long lines, the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "linereader.h"
#include "test_support.h"

namespace snm {
namespace {

using snm::testing::ScopedTempDir;
using snm::testing::WriteFileBytes;

// 'a'..'z' over and over, so that a line cut at the wrong place shows.
std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // the lines read before the file ends
};

std::vector<LineCase> LineCases() {
  return {
      {"empty file", "", {""}},
      {"cr lf line ends", "one\r\ntwo\r\n", {"one", "two"}},
      {"last line without a line end", "one\r\ntwo", {"one", "two"}},
      {"a carriage return alone ends a line", "one\rtwo\r", {"one", "two"}},
      {"a lone line feed is a character", "one\ntwo\r\n", {"one\ntwo"}},
      {"line feeds alone make one long line", "a\nb\nc\n", {"a\nb\nc\n"}},
      {"only the line feed right after the cr is taken", "one\r\n\ntwo\r\n", {"one", "\ntwo"}},
      {"a line feed before the cr is a character", "one\n\rtwo", {"one\n", "two"}},
      {"two carriage returns give an empty line", "one\r\r\ntwo", {"one", "", "two"}},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}},
      {"ctrl-z mid-line ends the file", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"ctrl-z at a line start ends the file", "one\r\n\x1Atwo\r\n", {"one"}},
      {"ctrl-z right after the cr", "one\r\x1A\n", {"one"}},
      {"ctrl-z as the first byte", "\x1Aone\r\n", {""}},
      {"a 255-character line is kept whole", Letters(255) + "\r\nnext", {Letters(255), "next"}},
      {"a 256-character line keeps 255", Letters(256) + "\r\nnext", {Letters(255), "next"}},
      {"a 300-character line keeps 255 and skips the rest",
       Letters(300) + "\r\nnext\r\n",
       {Letters(255), "next"}},
      {"a long line's rest is skipped up to a ctrl-z", Letters(300) + "\x1A" + "after", {Letters(255)}},
      {"bytes above 127 and nul are characters", std::string("\xE9\0\xFF\r\n", 5),
       {std::string("\xE9\0\xFF", 3)}},
  };
}

TEST(LineReader, ReadsEachCaseLineByLineAndThenTheEmptyLine) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    ScopedTempDir folder;
    WriteFileBytes("q.tes", c.bytes);
    TextFile file;
    OpenTextFile(file, "q.tes");
    std::string line = "stale";
    for (size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      readTextLine(file, line);
      EXPECT_EQ(line, c.lines[i]);
    }
    EXPECT_TRUE(TextAtEnd(file));
    // Reading at the end is no failure and yields the empty line, again and
    // again.
    for (int i = 0; i < 2; ++i) {
      line = "stale";
      readTextLine(file, line);
      EXPECT_EQ(line, "");
      EXPECT_TRUE(TextAtEnd(file));
    }
    CloseTextFile(file);
  }
}

TEST(LineReader, IsNotAtTheEndWhileALineIsLeft) {
  ScopedTempDir folder;
  WriteFileBytes("q.tes", "one\r\n\r\n");
  TextFile file;
  OpenTextFile(file, "q.tes");
  std::string line;
  EXPECT_FALSE(TextAtEnd(file));
  readTextLine(file, line);
  // The empty line after the first one is still to come.
  EXPECT_FALSE(TextAtEnd(file));
  readTextLine(file, line);
  EXPECT_TRUE(TextAtEnd(file));
  CloseTextFile(file);
}

}  // namespace
}  // namespace snm
