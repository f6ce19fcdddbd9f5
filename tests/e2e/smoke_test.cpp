#include <unistd.h>
#include <gtest/gtest.h>
TEST(EndToEnd, BinaryExists) { EXPECT_EQ(access(SNM_BINARY, X_OK), 0); }
