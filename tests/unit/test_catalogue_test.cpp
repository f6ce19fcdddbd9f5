// What a test size decides, looked up in the catalogue: the hall-of-fame
// table, whether the test can be saved and under which names its files are.
#include <gtest/gtest.h>

#include <string>

#include "test_catalogue.h"

namespace snm {
namespace {

TEST(TestCatalogue, EachTestSizeDecidesItsTableItsSaveAndItsFiles) {
  struct Case {
    int testSize;
    int hofTable;
    bool savable;
    std::string savedGame;
    std::string questionFile;  // of the size's first row
  };
  const Case cases[] = {
      {100, 1, false, "", "Pur100M.tes"},
      {200, 2, true, "Pur200.sav", "Pur200.tes"},
      {400, 3, true, "Pur400.sav", "Pur400.tes"},
      {500, 4, true, "Pur500.sav", "Pur500.tes"},
      {1000, 5, true, "Pur1000.sav", "Pur1000.tes"},
      {1500, 6, true, "Pur1500.sav", "Pur1500.tes"},
      // Sizes no test has: no table, no save, no files.
      {0, 0, false, "", ""},
      {300, 0, false, "", ""},
      {101, 0, false, "", ""},
      {-100, 0, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.testSize));
    EXPECT_EQ(hofTableOf(c.testSize), c.hofTable);
    EXPECT_EQ(isSavableTest(c.testSize), c.savable);
    EXPECT_EQ(savedGameName(c.testSize), c.savedGame);
    const TestEntry* test = testOfSize(c.testSize);
    EXPECT_EQ(test ? std::string(test->questionFileName) : "", c.questionFile);
  }
}

TEST(TestCatalogue, RowsAreNumberedByTheirDigitAndLabelledIn38Columns) {
  for (int k = 1; k <= TestCount; ++k) {
    const TestEntry& test = TestCatalogue[k];
    EXPECT_EQ(test.digit, '0' + k);
    EXPECT_EQ(std::string(test.label).size(), 38u) << test.label;
    EXPECT_EQ(test.label[0], test.digit);
    // Saved games are named after the size for exactly the savable tests.
    EXPECT_EQ(test.savable(), isSavableTest(test.testSize)) << k;
    if (test.savable()) {
      EXPECT_EQ(std::string(test.savedGameName),
                "Pur" + std::to_string(test.testSize) + ".sav") << k;
    }
  }
}

}  // namespace
}  // namespace snm
