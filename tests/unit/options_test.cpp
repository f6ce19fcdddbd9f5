// The player options: hidden answers, the number of players and the answer
// keys, with the keys each prompt refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "keys.h"
#include "memory_console.h"
#include "runstate.h"
#include "setup.h"

namespace snm {
namespace {

// Runs the three option prompts on an in-memory console and checks the stored values, the echoes,
// the colours and the cursor. A test queues the refused keys ahead of the accepted one and then
// calls the prompt; a refused key that was accepted would leave later keys unread or store them in
// the wrong place. The constructor resets the run state once, while freshConsole resets the
// console and sets the break handler flag again, so tables call it for every case. Players count
// from 1 in the key arrays, and keys are compared as capitals.
struct SetupOptions : ::testing::Test {
  MemoryDisplay display;
  RunState rs;
  // The options are asked while the program's Ctrl-Break handler is in
  // force, so Ctrl-C arrives as the character 3.
  SetupOptions() {
    resetRunState(rs);
    freshConsole();
  }
  // The flag belongs to the console and not to the fixture, so it would outlast the test and
  // affect later ones.
  ~SetupOptions() override { SetBreakHandlerInstalled(false); }

  // A cleared console for the next case; table-driven tests call it per case.
  void freshConsole() {
    ResetConsole();
    SetBreakHandlerInstalled(true);
  }

  // Takes codes instead of text because one case needs character 0, where a C string would end.
  void typeKeys(const std::vector<uint8_t>& keys) {
    for (uint8_t k : keys) display.key(Key{k, 0});
  }
};

TEST_F(SetupOptions, HiddenAnswersTakeOnlyYOrNInEitherCase) {
  struct Case {
    const char* keys;
    bool hidden;
    char echo;
  };
  // In the first case x, 1, Enter, ESC and the blank are all refused before y is taken. The blank
  // after \x1b also keeps the escape from running on.
  const Case cases[] = {{"x1\r\x1b y", true, 'Y'}, {"N", false, 'N'}, {"?n", false, 'N'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    freshConsole();
    // Starts from the opposite of the expected value, so a prompt that stored nothing would fail.
    rs.hideAnswers = !c.hidden;
    display.type(c.keys);
    askHideAnswers(rs.hideAnswers);
    EXPECT_EQ(rs.hideAnswers, c.hidden);
    EXPECT_EQ(display.keysLeft(), 0u);
    EXPECT_EQ(RowTrimmed(1), "") << "the line end that ends the menu's last row";
    EXPECT_EQ(RowTrimmed(2), "Would you like your answers hidden so that other people who");
    EXPECT_EQ(RowTrimmed(3), "May be looking at your screen won't be able to tell what you");
    // The prompt is 31 characters long with its closing blank, which puts the echo in column 32.
    EXPECT_EQ(RowText(4, 1, 32), std::string("Entered for your answer? (Y/N) ") + c.echo);
    EXPECT_EQ(ForegroundAt(1, 2), White);
    EXPECT_EQ(ForegroundAt(1, 4), White);
    EXPECT_EQ(ForegroundAt(32, 4), Green);
    EXPECT_EQ(WhereY(), 5);
    EXPECT_EQ(WhereX(), 1);
    EXPECT_EQ(Screen().attr & 15, White);
  }
}

TEST_F(SetupOptions, PlayerCountTakesOneDigitFromOneToNineAndPauses) {
  // Six refused keys: 0 lies below the range, and a letter, ESC, Enter, Y and the blank are no
  // digits.
  display.type("0a\x1b\rY ");
  display.extendedKey(ScanF1);  // 0, then 59 (";")
  display.type("7");
  askPlayerCount(rs.playerCount);
  EXPECT_EQ(rs.playerCount, 7);
  EXPECT_EQ(display.keysLeft(), 0u);
  const std::string prompt = "How many people will be taking the test (1-9)? ";
  EXPECT_EQ(RowTrimmed(1), prompt + "7");
  // The prompt takes 47 columns with its closing blank, so the echoed digit is at column 48.
  EXPECT_EQ(ForegroundAt(static_cast<int>(prompt.size()) + 1, 1), Green);
  // Checked before the loop below, whose calls go through the same pause.
  EXPECT_EQ(display.delayedMs, 200);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(Screen().attr & 15, Green) << "the colour stays green";

  for (char digit = '1'; digit <= '9'; ++digit) {
    freshConsole();
    display.type(std::string(1, digit));
    askPlayerCount(rs.playerCount);
    EXPECT_EQ(rs.playerCount, digit - '0');
  }
}

TEST_F(SetupOptions, StandardKeysAskNothingMore) {
  // x is neither Y nor N and is refused; n then ends the whole setup, with no prompt for a save
  // key or player keys.
  display.type("xn");
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 4);
  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_EQ(RowTrimmed(1), "Do you want customized keys (as opposed to the standard Y/N)? N");
  EXPECT_EQ(ForegroundAt(1, 1), White);
  // The question fills 62 columns, so the echo stands in column 63.
  EXPECT_EQ(ForegroundAt(63, 1), Green);
  EXPECT_EQ(RowTrimmed(2), "");
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(rs.saveKey, 'S');
  for (int p = 1; p <= 4; ++p) {
    EXPECT_EQ(rs.yesKeys[p], 'Y') << "player " << p;
    EXPECT_EQ(rs.noKeys[p], 'N') << "player " << p;
  }
  // Only players 1 to 4 are set up; entry 5 must still hold what resetRunState stored.
  EXPECT_EQ(rs.yesKeys[5], 'x') << "players beyond the count keep their reset keys";
}

// Each case types its refused keys at one prompt before the key that is
// taken; a refused key that was taken would shift every later key.
TEST_F(SetupOptions, CustomisedKeysRefuseWhatIsOutsideTheAlphabetOrAlreadyTaken) {
  // Names the point in the key sequence where a case inserts its refused keys.
  enum Prompt { Save, Yes, No };
  struct Case {
    const char* what;
    Prompt prompt;
    std::vector<uint8_t> refused;
  };
  // The keys finally taken: save "!", YES "1", NO "2".
  const Case cases[] = {
      {"Enter", Save, {KeyEnter}},
      {"ESC", Yes, {KeyEscape}},
      {"Backspace", No, {KeyBackspace}},
      {"Tab", Save, {9}},
      {"Ctrl-C", Yes, {KeyCtrlC}},
      {"braces", Save, {'{', '}'}},
      {"vertical bar and tilde", No, {'|', '~'}},
      {"character 127", Yes, {127}},
      {"characters above 127", No, {128, 200, 255}},
      {"the zero before an extended key's code", Save, {0}},
      {"a YES key equal to the save key", Yes, {'!'}},
      {"a NO key equal to the YES key", No, {'1'}},
      {"a NO key equal to the save key", No, {'!'}},
  };
  // The full sequence is y, !, 1, 2. For a YES key equal to the save key it becomes y, !, !, 1, 2:
  // if the second ! were taken as YES, 1 would become the NO key and 2 would stay unread.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshConsole();
    display.type("y");
    if (c.prompt == Save) typeKeys(c.refused);
    display.type("!");
    if (c.prompt == Yes) typeKeys(c.refused);
    display.type("1");
    if (c.prompt == No) typeKeys(c.refused);
    display.type("2");
    setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 1);
    EXPECT_EQ(display.keysLeft(), 0u);
    EXPECT_EQ(rs.saveKey, '!');
    EXPECT_EQ(rs.yesKeys[1], '1');
    EXPECT_EQ(rs.noKeys[1], '2');
  }
}

TEST_F(SetupOptions, TheKeyAlphabetRunsFromTheBlankToTheGraveAccent) {
  for (int ch = 0; ch < 256; ++ch) {
    freshConsole();
    display.type("Y");
    display.key(Key{static_cast<uint8_t>(ch), 0});
    const uint8_t upper = UpperCase(static_cast<uint8_t>(ch));
    // The range is tested after the change to capitals: a (97) becomes A (65) and is accepted,
    // while { (123) has no capital, stays above 96 and is refused.
    const bool accepted = upper >= 32 && upper <= 96;
    // A refused key is followed by one that is taken.
    const uint8_t save = accepted ? upper : '#';
    if (!accepted) display.key(Key{save, 0});
    // The YES and NO keys must differ from the save key or they would be refused. With 1 as the
    // save key, YES becomes 3; with 2 as the save key, NO becomes 4.
    display.key(Key{static_cast<uint8_t>(save == '1' ? '3' : '1'), 0});
    display.key(Key{static_cast<uint8_t>(save == '2' ? '4' : '2'), 0});
    setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 1);
    EXPECT_EQ(rs.saveKey, save) << "character " << ch;
    EXPECT_EQ(display.keysLeft(), 0u) << "character " << ch;
  }
}

TEST_F(SetupOptions, LowerCaseKeysAreStoredAndEchoedAsCapitals) {
  // In order: y asks for custom keys, q is the save key, and a and b are player 1's YES and NO
  // keys.
  display.type("yqab");
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 1);
  EXPECT_EQ(rs.saveKey, 'Q');
  EXPECT_EQ(rs.yesKeys[1], 'A');
  EXPECT_EQ(rs.noKeys[1], 'B');
  EXPECT_EQ(RowTrimmed(1), "Do you want customized keys (as opposed to the standard Y/N)? Y");
  EXPECT_EQ(RowTrimmed(2), "Enter key to save the game with: Q");
  // The save prompt is 33 characters long with its closing blank, so the key is echoed in column
  // 34.
  EXPECT_EQ(ForegroundAt(34, 2), Green);
  EXPECT_EQ(ForegroundAt(1, 2), White);
}

TEST_F(SetupOptions, AnExtendedKeyIsTwoPressesOfWhichTheZeroIsRefused) {
  display.type("y!");
  display.extendedKey(ScanLeft);  // 0, then "K"
  display.type("2");
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 1);
  // The zero is refused and the scan code that follows is taken as an ordinary character, here K,
  // which lies within the alphabet.
  EXPECT_EQ(rs.yesKeys[1], ScanLeft);
  EXPECT_EQ(rs.noKeys[1], '2');
  EXPECT_EQ(display.keysLeft(), 0u);
}

TEST_F(SetupOptions, EveryPlayerTypesOnTheSameTwoRowsAndNoAnswerKeyStaysVisible) {
  // Keys that occur in no prompt text.
  display.type("y=");
  display.type("@#");
  display.type("$%");
  display.type("&+");
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 3);
  EXPECT_EQ(display.keysLeft(), 0u);
  EXPECT_EQ(rs.saveKey, '=');
  // Entry 0 is only a filler, so that the index equals the player number.
  const char expectedYes[] = {0, '@', '$', '&'};
  const char expectedNo[] = {0, '#', '%', '+'};
  for (int p = 1; p <= 3; ++p) {
    EXPECT_EQ(rs.yesKeys[p], expectedYes[p]) << "player " << p;
    EXPECT_EQ(rs.noKeys[p], expectedNo[p]) << "player " << p;
  }

  EXPECT_EQ(RowTrimmed(2), "Enter key to save the game with: =");
  // Both comparisons cover the full 80 columns: 20 characters of prompt and 60 blanks, or 19 and
  // 61. An echo left anywhere in the row would fail.
  EXPECT_EQ(RowText(3), std::string("Player 3's YES key: ") + std::string(60, ' '));
  EXPECT_EQ(RowText(4), std::string("Player 3's NO key: ") + std::string(61, ' '));
  EXPECT_EQ(RowTrimmed(5), "");
  // The cursor goes back to the first key row, where the next output will start.
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(WhereX(), 1);
  // Searches the whole screen for the players' keys. The save key = is left out because it stays
  // visible on row 2.
  for (int row = 1; row <= NormalRows; ++row)
    for (char key : {'@', '#', '$', '%', '&', '+'})
      EXPECT_EQ(RowText(row).find(key), std::string::npos) << "key " << key << " on row " << row;
}

TEST_F(SetupOptions, PromptsNearTheBottomStillBlankTheirOwnEchoes) {
  // The key rows reach the last screen row, so each NO echo's line end
  // scrolls the screen.
  GotoXY(1, 23);
  display.type("y=@#$%");
  setupAnswerKeys(rs.yesKeys, rs.noKeys, rs.saveKey, 2);
  // The question was printed on row 23 and ends on row 21, so the screen scrolled by two rows.
  // Blanking has to follow the text upwards; rows remembered from before the scrolling would clear
  // the wrong lines.
  EXPECT_EQ(RowTrimmed(21), "Do you want customized keys (as opposed to the standard Y/N)? Y");
  EXPECT_EQ(RowTrimmed(22), "Enter key to save the game with: =");
  EXPECT_EQ(RowTrimmed(23), "Player 2's YES key:");
  EXPECT_EQ(RowTrimmed(24), "Player 2's NO key:");
  EXPECT_EQ(RowTrimmed(25), "");
  EXPECT_EQ(WhereY(), 23);
  for (int row = 1; row <= NormalRows; ++row)
    for (char key : {'@', '#', '$', '%'})
      EXPECT_EQ(RowText(row).find(key), std::string::npos) << "key " << key << " on row " << row;
}

}  // namespace
}  // namespace snm
