#include "test_catalogue.h"

#include "question_file_sizes.h"

namespace snm {

// Both 100-question tests share hall-of-fame table 1; the save key works
// only in tests of more than 100 questions.
const TestEntry TestCatalogue[TestCount + 1] = {
    {},
    {'1', "1.  100 Question Test (Male Version)  ", "Pur100M.tes", "", 100, 1, SizePur100M},
    {'2', "2.  100 Question Test (Female Version)", "Pur100F.tes", "", 100, 1, SizePur100F},
    {'3', "3.  200 Question Test                 ", "Pur200.tes", "Pur200.sav", 200, 2,
     SizePur200},
    {'4', "4.  400 Question Test                 ", "Pur400.tes", "Pur400.sav", 400, 3,
     SizePur400},
    {'5', "5.  500 Question Test                 ", "Pur500.tes", "Pur500.sav", 500, 4,
     SizePur500},
    {'6', "6.  1000 Question Test                ", "Pur1000.tes", "Pur1000.sav", 1000, 5,
     SizePur1000},
    {'7', "7.  1500 Question Test                ", "Pur1500.tes", "Pur1500.sav", 1500, 6,
     SizePur1500},
};

const TestEntry* testOfSize(int testSize) {
  for (int k = 1; k <= TestCount; ++k)
    if (TestCatalogue[k].testSize == testSize) return &TestCatalogue[k];
  return nullptr;
}

int hofTableOf(int testSize) {
  const TestEntry* test = testOfSize(testSize);
  return test ? test->hofTable : 0;
}

bool isSavableTest(int testSize) {
  const TestEntry* test = testOfSize(testSize);
  return test && test->savable();
}

std::string savedGameName(int testSize) {
  const TestEntry* test = testOfSize(testSize);
  return test ? test->savedGameName : "";
}

}  // namespace snm
