// Whole games through the real terminal: a shipped test answered to the end
// by two players with their results, breakdowns and hall-of-fame entries; a
// test saved, the program restarted and the test resumed and finished; and
// the fire intro.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game_steps.h"
#include "harness.h"

namespace e2e {
namespace {

// The question file as the game reads it: the sections in order, each with
// its title and its number of questions.
struct Section {
  std::string title;
  int questions = 0;
};

// Splits the bytes at CR LF, then walks the lines. One starting with '>' opens a section, titled
// from its third character on; one starting with '*' and those after it that contain a '*' are
// skipped; the next line counts as a question of the latest section. The file has to open with a
// '>' line, because back() needs a section to count in. Thus "> A", "* note *", "q1", "q2" gives
// one section titled A with 2 questions.
std::vector<Section> SectionsOf(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < bytes.size();) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  std::vector<Section> sections;
  for (size_t i = 0; i < lines.size();) {
    if (!lines[i].empty() && lines[i][0] == '>') {
      sections.push_back({lines[i].substr(2), 0});
      ++i;
    }
    if (i < lines.size() && !lines[i].empty() && lines[i][0] == '*') {
      ++i;
      while (i < lines.size() && lines[i].find('*') != std::string::npos) ++i;
    }
    if (i < lines.size()) {
      ++sections.back().questions;
      ++i;
    }
  }
  return sections;
}

std::string TwoDecimals(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// Player 1 says YES to every fourth question, player 2 to every second.
bool SaysYes(int player, int question) { return question % (player == 1 ? 4 : 2) == 1; }

// The row's text from column 1 as long as the expected text.
std::string Start(Session& s, int row, const std::string& expected) {
  return s.rowText(row).substr(0, expected.size());
}

// The default argument leaves the intro out; the fire test passes an empty list to see it. The
// tests declare their TempDir before the Session, so the program is stopped before its folder is
// removed.
SessionOptions Options(const TempDir& dir, std::vector<std::string> args = {"/notitle"}) {
  SessionOptions o;
  o.dir = dir.path();
  o.args = std::move(args);
  return o;
}

// The expected totals and purities follow from SaysYes: player 1 says YES to 1, 5, ... 197, which
// is 50 of 200, and player 2 to the odd ones, which is 100. The purities are then (200 - 50) / 2 =
// 75.00 and (200 - 100) / 2 = 50.00.
TEST(Game, TwoPlayersFinishThe200QuestionTestAndEnterTheHallOfFame) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur200.tes")) GTEST_SKIP() << "no question files";
  const std::vector<Section> sections = SectionsOf(dir.read("Pur200.tes"));
  int questionCount = 0;
  for (const Section& sec : sections) questionCount += sec.questions;
  ASSERT_EQ(questionCount, 200);

  Session s(Options(dir));
  StartTest(s, "3", "2");
  ASSERT_TRUE(s.waitForFirstQuestion() != 0) << s.screenText();

  // All answers typed ahead, in chunks that a terminal's input queue takes.
  std::string answers;
  // Each question takes player 1's key and then player 2's, so the string repeats "yynnnynn" every
  // four questions. With the two swapped, the players would trade their totals.
  for (int q = 1; q <= 200; ++q)
    for (int p = 1; p <= 2; ++p) answers += SaysYes(p, q) ? "y" : "n";
  for (size_t i = 0; i < answers.size(); i += 64) {
    s.send(answers.substr(i, 64));
    // Drains the program's output and gives it time to take the keys: 400 of them make six chunks
    // of 64 and one of 16.
    s.pump(20);
  }
  ASSERT_NE(s.waitForTextAnywhere("You have finished the purity test...  Press any key for results...", 20000), 0)
      << s.screenText();

  // The questions scrolled up the screen: the last one stands above its
  // answers, which end in the empty line before the closing line.
  int finishedRow = s.waitForTextAnywhere("You have finished");
  ASSERT_GE(finishedRow, 3);
  EXPECT_EQ(s.rowText(finishedRow - 1).find_first_not_of(' '), std::string::npos);
  // 200 is divisible by 4 and by 2, so both players answer N.
  EXPECT_EQ(s.rowText(finishedRow - 2).substr(0, 16), "P1: N   P2: N   ") << s.screenText();
  EXPECT_NE(s.screenText().find("200. "), std::string::npos) << s.screenText();
  EXPECT_EQ(s.screenText().find("\n1. "), std::string::npos) << "question 1 has scrolled away";

  const char* names[3] = {"", "ALICE", "BOB"};
  const int yesTotals[3] = {0, 50, 100};
  for (int p = 1; p <= 2; ++p) {
    s.send(" ");
    ASSERT_TRUE(s.waitForText(1, "Purity Test Results for Player " + std::to_string(p) + "!"))
        << s.screenText();
    const std::string yesLine = "Total Number of YES answers: " + std::to_string(yesTotals[p]) + " ";
    EXPECT_EQ(Start(s, 3, yesLine), yesLine);
    // Column 17 is the Y of YES, as the words before it take 16 columns. Colour 4 is the PC's red.
    EXPECT_TRUE(s.cell(17, 3).blink) << "YES blinks";
    EXPECT_EQ(PcForeground(s.cell(17, 3)), 4);
    const std::string noLine = "Total number of NO  answers: " + std::to_string(200 - yesTotals[p]) + " ";
    EXPECT_EQ(Start(s, 4, noLine), noLine);
    const std::string purity = TwoDecimals((200 - yesTotals[p]) / 2.0);
    EXPECT_EQ(Start(s, 6, "Your total purity is: " + purity + "% "), "Your total purity is: " + purity + "% ");
    EXPECT_EQ(PcForeground(s.cell(23, 6)), 14);
    const std::string rating = p == 1 ? "Slightly Corrupt" : "Carefree";
    EXPECT_EQ(Start(s, 8, "This gives you a rating of: " + rating + " "), "This gives you a rating of: " + rating + " ");
    EXPECT_NE(s.rowText(10).find("Press any key for SNM breakdown of player " + std::to_string(p) + "..."),
              std::string::npos);

    s.send(" ");
    ASSERT_TRUE(s.waitForText(1, "Sec  #   Section Title")) << s.screenText();
    // Runs on across the sections, because SaysYes goes by the number in the whole test and not in
    // the section.
    int question = 0;
    for (size_t k = 0; k < sections.size(); ++k) {
      int yes = 0;
      for (int i = 0; i < sections[k].questions; ++i) yes += SaysYes(p, ++question) ? 1 : 0;
      const int no = sections[k].questions - yes;
      const int row = static_cast<int>(k) + 2;
      const std::string line = s.rowText(row);
      EXPECT_EQ(line.substr(0, 2 + std::to_string(k + 1).size()), "  " + std::to_string(k + 1));
      EXPECT_EQ(line.substr(9, sections[k].title.size()), sections[k].title);
      char counts[16];
      // The counts are YES/NO and the percentage is the share of NO. For player 1 a first section
      // of 10 questions would have YES at 1, 5 and 9, so "  3/7" and 70.00. The substr offsets
      // count from 0: 51 is column 52.
      std::snprintf(counts, sizeof counts, "%3d/%d", yes, no);
      EXPECT_EQ(line.substr(51, std::string(counts).size()), counts) << line;
      const std::string percent = TwoDecimals(100.0 * no / sections[k].questions);
      EXPECT_EQ(line.substr(61, percent.size()), percent) << line;
    }

    // A blank table takes every purity between 0 and 100 in both lists.
    for (const char* list : {"purist", "least pure"}) {
      // The name prompt reads the same for both lists, so the list's own line is awaited first;
      // the prompt alone might still be the one from the list before.
      ASSERT_NE(s.waitForTextAnywhere(std::string("You are one of the ten ") + list + " people!"), 0)
          << s.screenText();
      ASSERT_NE(s.waitForTextAnywhere("Please enter your name for all prosperity (15 char max): "), 0);
      s.send(std::string(names[p]) + "\r");
      s.pump(100);
    }
    const std::string next = p == 1 ? "Press any key to view player 2's purity."
                                    : "Press any key to view Hall of Fame/Shame.";
    ASSERT_NE(s.waitForTextAnywhere(next), 0) << s.screenText();
  }

  s.send(" ");
  ASSERT_TRUE(s.waitForText(3, "200 Question Test")) << s.screenText();
  // The left list runs from the highest purity down and the right one from the lowest up, so the
  // two players stand in opposite order.
  EXPECT_EQ(s.rowText(7).substr(0, 5), "ALICE");
  EXPECT_EQ(s.rowText(7).substr(18, 5), "75.00");
  EXPECT_EQ(s.rowText(8).substr(0, 3), "BOB");
  EXPECT_EQ(s.rowText(8).substr(18, 5), "50.00");
  EXPECT_EQ(s.rowText(7).substr(38, 3), "BOB");
  EXPECT_EQ(s.rowText(7).substr(56, 5), "50.00");
  EXPECT_EQ(s.rowText(8).substr(38, 5), "ALICE");
  EXPECT_EQ(s.rowText(8).substr(56, 5), "75.00");
  EXPECT_EQ(s.rowText(9).substr(0, 7), "<BLANK>");
  EXPECT_EQ(dir.read("purity.hof").size(), 3720u);

  s.send("q");
  ASSERT_TRUE(s.waitForText(21, "Thanks for using the SNM!")) << s.screenText();
  s.send(" ");
  int status = s.waitExit();
  // waitExit gives the raw wait status, or -1 when time runs out. WIFEXITED is false for -1 and
  // for a death by signal, so both stop here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The first run answers questions 1 to 10, three of them YES, and the second 11 to 200, 47 of them
// YES. The final 50 and 75.00% therefore come out only if the saved answers were loaded along with
// the position.
TEST(Game, ASavedTestIsResumedAfterARestartAndFinished) {
  TempDir dir;
  if (!dir.copyQuestionFile("Pur200.tes")) GTEST_SKIP() << "no question files";
  const int savedAt = 11;
  {
    Session s(Options(dir));
    StartTest(s, "3", "1");
    ASSERT_TRUE(s.waitForFirstQuestion() != 0) << s.screenText();
    for (int q = 1; q < savedAt; ++q) s.send(SaysYes(1, q) ? "y" : "n");
    // Question 11 on the screen shows that all ten answers were taken; an s sent sooner could meet
    // an earlier question.
    ASSERT_NE(s.waitForRowStartingWith(std::to_string(savedAt) + ". "), 0) << s.screenText();
    s.send("s");
    ASSERT_NE(s.waitForTextAnywhere("Test successfully saved...  Press any key for Hall of Fame/Shame."), 0)
        << s.screenText();
    EXPECT_EQ(dir.read("Pur200.sav").size(), 11009u);
    s.send(" ");
    ASSERT_TRUE(s.waitForText(24, "Press Q to quit the SNM")) << s.screenText();
    s.send("q");
    ASSERT_TRUE(s.waitForText(21, "Thanks for using the SNM!"));
    s.send(" ");
    ASSERT_TRUE(WIFEXITED(s.waitExit()));
  }

  Session s(Options(dir));
  // StartTest does not fit here: the question about loading comes between the menu and the player
  // options.
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(7, "Yes")) << s.screenText();
  EXPECT_EQ(s.rowText(7).substr(62, 3), "Yes") << "the saved column of test 3";
  s.send("3");
  ASSERT_NE(s.waitForTextAnywhere("Do you wish to load the saved game? "), 0) << s.screenText();
  s.send("y");
  ASSERT_NE(s.waitForTextAnywhere("Entered for your answer? (Y/N)"), 0) << s.screenText();
  s.send("n");
  ASSERT_NE(s.waitForTextAnywhere("customized keys"), 0) << "the player count is not asked again";
  EXPECT_EQ(s.waitForTextAnywhere("How many people", 50), 0);
  s.send("n");
  ASSERT_TRUE(s.waitForText(1, "Continueing where you left off...")) << s.screenText();
  ASSERT_NE(s.waitForRowStartingWith(std::to_string(savedAt) + ". "), 0) << s.screenText();
  EXPECT_FALSE(dir.exists("Pur200.sav")) << "resuming deletes the saved game";

  std::string answers;
  for (int q = savedAt; q <= 200; ++q) answers += SaysYes(1, q) ? "y" : "n";
  for (size_t i = 0; i < answers.size(); i += 64) {
    s.send(answers.substr(i, 64));
    s.pump(20);
  }
  ASSERT_NE(s.waitForTextAnywhere("You have finished the purity test", 20000), 0) << s.screenText();
  s.send(" ");
  ASSERT_TRUE(s.waitForText(1, "Purity Test Results for Player 1!")) << s.screenText();
  EXPECT_EQ(Start(s, 3, "Total Number of YES answers: 50 "), "Total Number of YES answers: 50 ");
  EXPECT_EQ(Start(s, 6, "Your total purity is: 75.00% "), "Your total purity is: 75.00% ");
}

TEST(Game, TheFireBurnsUnderTheProductLineUntilAKeyIsPressed) {
  TempDir dir;
  Session s(Options(dir, {}));
  ASSERT_TRUE(s.waitForText(1, "Sinometer v2.69B - Will YOU burn in Hell?")) << s.screenText();
  EXPECT_EQ(s.rowText(1).find("Sinometer"), 22u) << "the product line starts at column 23";
  // The fire moves: the colours of the fire's rows change from frame to frame.
  auto fireColours = [&] {
    // Samples every third row from 5 to 23 and every seventh column from 2 to 79, 84 cells in all,
    // and joins their values in one string, so a single changed sample makes two frames differ.
    std::string colours;
    for (int r = 5; r <= 24; r += 3)
      for (int c = 2; c <= 80; c += 7) {
        TermCell cell = s.cell(c, r);
        colours += std::to_string(cell.fgR) + "," + std::to_string(cell.bgR) + "," +
                   std::to_string(cell.bgG) + ";";
      }
    return colours;
  };
  // Lets the fire get going first; otherwise the change seen below could be no more than its first
  // drawing.
  s.pump(200);
  const std::string first = fireColours();
  EXPECT_TRUE(s.waitFor([&] { return fireColours() != first; }, 3000)) << "the fire stands still";
  s.send(keys::Up);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  // The arrow ended the intro whole: the title still waits for its key.
  s.pump(200);
  EXPECT_NE(s.rowText(2).find("WELCOME TO THE"), std::string::npos);
  s.send(keys::Enter);
  EXPECT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
}

}  // namespace
}  // namespace e2e
