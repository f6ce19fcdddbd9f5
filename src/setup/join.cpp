// The join screen: the room's QR code and address on the big screen, and
// a row for each player saying whether a phone has joined.
#include <algorithm>
#include <cstdint>
#include <string>

#include "colors.h"
#include "console.h"
#include "cp437.h"
#include "keys.h"
#include "players.h"
#include "setup.h"

namespace snm {

namespace {

constexpr int QuietZone = JoinQuietZone;
constexpr int AddressRow = 2;
constexpr int CodeTop = JoinCodeTop;
constexpr int CodeLeft = 2;
// The players' rows are drawn again at most this often for the phones'
// changes (a host's key draws them at once).
constexpr int64_t SeatsRedrawMs = 250;

bool lightAt(const PhoneCode& code, int x, int y) {
  const int whole = code.size + 2 * QuietZone;
  if (x < 0 || y < 0 || x >= whole || y >= whole) return false;
  return !code.darkAt(x - QuietZone, y - QuietZone);
}

// Light modules are white glyphs, dark ones the black ground: two modules,
// one above the other, in one cell.
void drawCode(const PhoneCode& code) {
  const int whole = code.size + 2 * QuietZone;
  SetTextColor(White);
  for (int row = 0; row * 2 < whole; ++row) {
    GotoXY(CodeLeft, CodeTop + row);
    std::string cells;
    for (int x = 0; x < whole; ++x) {
      const bool top = lightAt(code, x, row * 2);
      const bool bottom = lightAt(code, x, row * 2 + 1);
      cells.push_back(static_cast<char>(top && bottom ? FullBlock
                                        : top         ? UpperHalfBlock
                                        : bottom      ? LowerHalfBlock
                                                      : ' '));
    }
    WriteText(cells);
  }
}

int textColumn(const PhoneCode& code) { return CodeLeft + code.size + 2 * QuietZone + 3; }

void drawSeats(int column, int16_t playerCount) {
  for (int p = 1; p <= playerCount; ++p) {
    GotoXY(column, CodeTop + 1 + p);
    SetTextColor(playerColor(p));
    WriteText("Player ");
    WriteNumber(p);
    switch (answersBy(p)) {
      case AnswersBy::Phone:
        WriteText(": phone joined   ");
        break;
      case AnswersBy::PhoneAway:
        WriteText(": phone away     ");
        break;
      case AnswersBy::Keys:
        WriteText(": keys           ");
        break;
      case AnswersBy::KeysOnly:
        WriteText(": keys only      ");
        break;
    }
  }
}

}  // namespace

void showJoinScreen(int16_t playerCount, bool hideAnswers) {
  if (!phonesInUse()) return;
  openSeats(playerCount);
  const PhoneCode code = phoneCode();
  const int column = textColumn(code);

  ClearScreen();
  HideCursor();
  SetTextColor(White);
  WriteText(" Answer on your own phone: scan the code, or open this address:");
  GotoXY(1, AddressRow);
  SetTextColor(Yellow);
  WriteText(" " + phoneAddress());
  drawCode(code);

  SetTextColor(White);
  GotoXY(column, CodeTop);
  WriteText("Phones joined:");
  int row = CodeTop + playerCount + 3;
  GotoXY(column, row++);
  WriteText("Without a phone, a player");
  GotoXY(column, row++);
  WriteText("answers with the keys. The");
  GotoXY(column, row++);
  WriteText("player's digit keeps a seat");
  GotoXY(column, row++);
  WriteText("for the keys, or opens it.");
  ++row;
  if (hideAnswers) {
    GotoXY(column, row++);
    WriteText("Answers are hidden: nobody");
    GotoXY(column, row++);
    WriteText("sees any answer, here or on");
    GotoXY(column, row++);
    WriteText("a phone.");
    ++row;
  }
  // Level with the code's last row, or below the texts when they reach
  // further (nine players and hidden answers beside a small code).
  const int codeBottom = CodeTop + JoinCodeRows(code) - 1;
  GotoXY(column, std::max(codeBottom, row));
  SetTextColor(LightMagenta);
  WriteText("Enter or Space starts the test.");

  uint64_t drawn = phonesVersion();
  drawSeats(column, playerCount);
  int64_t drawnAt = NowMs();
  for (;;) {
    if (!waitForKeyOrPhones(drawn)) {
      // Phones coming and going are drawn a few times a second at most;
      // keys are still taken at once.
      const int64_t due = drawnAt + SeatsRedrawMs;
      for (int64_t now = NowMs(); now < due; now = NowMs())
        if (WaitForKey(static_cast<int>(due - now))) break;
      if (!WaitForKey(0)) {
        drawn = phonesVersion();
        drawSeats(column, playerCount);
        drawnAt = NowMs();
        continue;
      }
    }
    // Enter or Space starts the test; a player's digit closes or opens that
    // seat; any other key (an extended one taken whole) does nothing.
    const uint8_t key = ReadKey();
    if (key == 0) {
      ReadKey();
      continue;
    }
    if (key == KeyEnter || key == ' ') break;
    if (key >= '1' && key < '1' + playerCount) {
      const int player = key - '0';
      setKeysOnly(player, answersBy(player) != AnswersBy::KeysOnly);
      drawn = phonesVersion();
      drawSeats(column, playerCount);
      drawnAt = NowMs();
    }
  }
  // What phones changed since the last drawing, as the test starts.
  if (phonesVersion() != drawn) drawSeats(column, playerCount);
  ShowCursor();
}

}  // namespace snm
