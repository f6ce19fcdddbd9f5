// The join screen: the room's code in half blocks with its quiet zone, the
// address, a row per player in the player's colour, a player's digit to keep
// the seat for the keys or open it again, and Enter or Space to start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colors.h"
#include "console.h"
#include "memory_console.h"
#include "players.h"
#include "setup.h"

namespace snm {
namespace {

// Counted in modules, on each side of the code, while CodeTop and CodeLeft are the screen row and
// column of the quiet zone's corner.
constexpr int QuietZone = 4;
constexpr int CodeTop = 4;
constexpr int CodeLeft = 2;

// A 5 x 5 code with a pattern that every half-block glyph shows.
PhoneCode SmallCode() {
  PhoneCode code;
  code.size = 5;
  const char* rows[] = {"10101", "11001", "00110", "10000", "01111"};
  // Modules are appended row by row, '1' meaning dark, so the 25 entries must stay in this order.
  for (const char* r : rows)
    for (int x = 0; x < 5; ++x) code.dark.push_back(r[x] == '1');
  return code;
}

class JoinScreen : public ::testing::Test {
 protected:
  void SetUp() override { usePlayersRoom(&room, &display); }
  void TearDown() override { usePlayersRoom(nullptr, nullptr); }

  // The module the screen shows at (x, y) of the code with its quiet zone:
  // true for light.
  static bool lightShownAt(int x, int y) {
    // Two modules share one cell: y = 4 and y = 5 both fall in row 6, as its upper and lower half.
    const Cell cell = CellAt(CodeLeft + x, CodeTop + y / 2);
    const bool top = y % 2 == 0;
    // The glyphs are the full block (219), the upper half (223) and the lower half (220), with the
    // drawn part light.
    if (cell.ch == 219) return true;
    if (cell.ch == 223) return top;
    if (cell.ch == 220) return !top;
    // Any other glyph fails the test, and the module then counts as dark.
    EXPECT_EQ(cell.ch, ' ') << "x " << x << " y " << y;
    return false;
  }

  PlayersRoom room{"http://127.0.0.1:8437/secret/", SmallCode()};
  MemoryDisplay display;
};

TEST_F(JoinScreen, ShowsTheCodeWithItsQuietZoneInHalfBlocks) {
  display.type(" ");
  showJoinScreen(2, false);
  const PhoneCode code = SmallCode();
  // 5 + 2 * 4 = 13 modules, an odd number, so row 10 holds only the last line of modules, in its
  // upper half.
  const int whole = code.size + 2 * QuietZone;
  for (int y = 0; y < whole; ++y)
    for (int x = 0; x < whole; ++x) {
      SCOPED_TRACE("module " + std::to_string(x) + "," + std::to_string(y));
      const bool inCode = x >= QuietZone && y >= QuietZone && x < QuietZone + code.size && y < QuietZone + code.size;
      const bool light = !inCode || !code.darkAt(x - QuietZone, y - QuietZone);
      EXPECT_EQ(lightShownAt(x, y), light);
      EXPECT_EQ(ForegroundAt(CodeLeft + x, CodeTop + y / 2), White);
    }
  EXPECT_EQ(RowTrimmed(2), " http://127.0.0.1:8437/secret/");
  EXPECT_EQ(ForegroundAt(2, 2), Yellow);
}

TEST_F(JoinScreen, EachPlayersRowSaysWhetherAPhoneHasJoined) {
  const int column = CodeLeft + 5 + 2 * QuietZone + 3;
  display.then([&] { room.claim(11, 2, "", "k2", nullptr); });
  display.then([&] { room.claim(12, 3, "", "k3", nullptr); });
  display.then([&] { room.leave(12); });
  display.type("x ");
  showJoinScreen(3, true);
  struct Row {
    int player;
    std::string text;
  } rows[] = {{1, "Player 1: keys"}, {2, "Player 2: phone joined"}, {3, "Player 3: phone away"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const int row = CodeTop + 1 + r.player;
    EXPECT_EQ(RowText(row, column, static_cast<int>(r.text.size())), r.text);
    EXPECT_EQ(ForegroundAt(column, row), r.player + 1);
  }
  EXPECT_NE(Screen().cells[0][0].ch, 0);
  bool saysHidden = false;
  for (int row = 1; row <= 25; ++row) saysHidden |= RowTrimmed(row).find("Answers are hidden") != std::string::npos;
  EXPECT_TRUE(saysHidden);
  EXPECT_EQ(display.keysLeft(), 0u);
}

TEST_F(JoinScreen, NinePlayersAndHiddenAnswersLeaveEveryTextWhole) {
  const int column = CodeLeft + 5 + 2 * QuietZone + 3;
  display.type(" ");
  showJoinScreen(9, true);
  const char* texts[] = {"Player 9: keys", "for the keys, or opens it.", "a phone.", "Enter or Space starts the test."};
  int last = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    int found = 0;
    for (int row = 1; row <= 25; ++row)
      if (RowText(row, column, static_cast<int>(std::string(text).size())) == text) found = row;
    EXPECT_GT(found, last) << "missing, or above the text before it";
    last = found;
  }
  EXPECT_LE(last, 25);
}

TEST_F(JoinScreen, EnterOrSpaceStartsTheTestAndNoOtherKey) {
  for (const char* start : {"\r", " "}) {
    SCOPED_TRACE(start[0] == ' ' ? "Space" : "Enter");
    // An extended key is taken whole and starts nothing, nor does a letter.
    display.extendedKey(72);
    display.type(std::string("x") + start + "q");
    showJoinScreen(1, false);
    EXPECT_EQ(ReadKey(), 'q');
  }
}

TEST_F(JoinScreen, APlayersDigitKeepsTheSeatForTheKeysOrOpensItAgain) {
  const int column = CodeLeft + 5 + 2 * QuietZone + 3;
  const int row2 = CodeTop + 1 + 2;
  std::string shown;
  display.then([&] { room.claim(11, 2, "", "k2", nullptr); });
  display.type("2");
  display.then([&] {
    shown = RowText(row2, column, 20);
    // The phone lost the seat and its key; no phone may take it now.
    EXPECT_EQ(room.view(11).you, 0);
    EXPECT_EQ(room.claim(11, 2, "k2", "new", nullptr), ClaimResult::Taken);
    EXPECT_EQ(room.claim(12, 2, "", "new", nullptr), ClaimResult::Taken);
  });
  display.type("9");  // no such player: nothing
  display.type(" ");
  showJoinScreen(3, false);
  EXPECT_EQ(shown, "Player 2: keys only ");
  EXPECT_EQ(room.answersBy(2), AnswersBy::KeysOnly);

  // It stays kept for the keys at the next test, until the host opens it.
  display.type("2");
  display.then([&] { EXPECT_EQ(room.claim(12, 2, "", "new", nullptr), ClaimResult::Claimed); });
  display.type("\r");
  showJoinScreen(3, false);
  EXPECT_EQ(RowText(row2, column, 22), "Player 2: phone joined");
}

TEST_F(JoinScreen, PhonesComingAndGoingAreDrawnAFewTimesASecond) {
  const int column = CodeLeft + 5 + 2 * QuietZone + 3;
  auto row2 = [&] { return RowText(CodeTop + 1 + 2, column, 22); };
  std::vector<std::string> seen;
  display.then([&] { room.claim(11, 2, "", "k2", nullptr); });
  display.then([&] {
    seen.push_back(row2());
    room.leave(11);
  });
  display.then([&] {
    seen.push_back(row2());
    display.clockMs += 300;  // past the time between drawings
  });
  display.type(" ");
  showJoinScreen(3, false);
  // Within the time, neither change was drawn; then the last of them.
  EXPECT_EQ(seen, (std::vector<std::string>{"Player 2: keys        ", "Player 2: keys        "}));
  EXPECT_EQ(row2(), "Player 2: phone away  ");
}

TEST_F(JoinScreen, WithoutPhonesNothingIsShownAndNoKeyIsRead) {
  usePlayersRoom(nullptr, nullptr);
  display.type("q");
  WriteText("before");
  showJoinScreen(2, false);
  EXPECT_EQ(RowTrimmed(1), "before");
  EXPECT_EQ(display.keysLeft(), 1u);
}

}  // namespace
}  // namespace snm
