#include "question_file_sizes.h"
#include "setup.h"

namespace snm {

// The seven tests. Both 100-question tests share hall-of-fame table 1; the
// save key works only in tests of more than 100 questions.
const TestEntry TestCatalogue[TestCount + 1] = {
    {},
    {'1', "1.  100 Question Test (Male Version)  ", "PUR100M", "Pur100M.tes", 100, 1, false,
     SizePur100M},
    {'2', "2.  100 Question Test (Female Version)", "PUR100F", "Pur100F.tes", 100, 1, false,
     SizePur100F},
    {'3', "3.  200 Question Test                 ", "PUR200", "Pur200.tes", 200, 2, true,
     SizePur200},
    {'4', "4.  400 Question Test                 ", "PUR400", "Pur400.tes", 400, 3, true,
     SizePur400},
    {'5', "5.  500 Question Test                 ", "PUR500", "Pur500.tes", 500, 4, true,
     SizePur500},
    {'6', "6.  1000 Question Test                ", "PUR1000", "Pur1000.tes", 1000, 5, true,
     SizePur1000},
    {'7', "7.  1500 Question Test                ", "PUR1500", "Pur1500.tes", 1500, 6, true,
     SizePur1500},
};

}  // namespace snm
