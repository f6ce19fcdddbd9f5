// The run-time error line and other long lines broken at blanks for the
// screen's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printable.h"

namespace snm {
namespace {

// Runs wrappedAtBlanks over a table of texts and widths and compares the whole list of lines.
// Empty text gives no lines, and a word is cut only when it is longer than the width by itself.
TEST(wrappedAtBlanks, BreaksAtTheLastBlankThatFitsAndNeverInsideAWord) {
  struct Case {
    const char* what;
    std::string text;
    size_t width;
    std::vector<std::string> lines;
  };
  // At width 79 the first line ends after "of", at 75 characters; the blank and "11009" would make
  // it 81.
  const std::string error =
      "Runtime error 100: cannot read Pur200.sav: the file ends inside a record of 11009 bytes";
  const Case cases[] = {
      {"empty", "", 10, {}},
      {"fits", "one two", 10, {"one two"}},
      {"exactly the width", "one two", 7, {"one two"}},
      {"at a blank", "one two three", 7, {"one two", "three"}},
      {"the blanks of a break go", "one   two", 4, {"one", "two"}},
      {"a word longer than a line is cut", "abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}},
      {"the number stays whole", error, 79,
       {"Runtime error 100: cannot read Pur200.sav: the file ends inside a record of", "11009 bytes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wrappedAtBlanks(c.text, c.width), c.lines);
  }
}

}  // namespace
}  // namespace snm
