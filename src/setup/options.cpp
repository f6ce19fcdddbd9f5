#include "colors.h"
#include "console.h"
#include "setup.h"

namespace snm {

namespace {

// The pause after the player count is echoed, before the key question.
constexpr int PlayerCountPauseMs = 200;
// The YES prompt "Player p's YES key: " is 20 columns, the NO prompt one
// less; each echo stands right behind its prompt.
constexpr int YesEchoColumn = 21;
constexpr int NoEchoColumn = 20;

uint8_t readYesOrNo() {
  for (;;) {
    OfferKeys({{"Y", "y"}, {"N", "n"}});
    const uint8_t key = UpperCase(ReadKey());
    if (key == 'Y' || key == 'N') return key;
  }
}

void echoAccepted(uint8_t key) {
  SetTextColor(Green);
  WriteChar(key);
  NewLine();
}

bool isCustomKey(uint8_t key) { return key >= FirstCustomKey && key <= LastCustomKey; }

// A customised key, upper-cased, that differs from both others (a refused
// value of 0 never matches, since 0 is outside the key alphabet).
uint8_t readCustomKey(uint8_t notThis, uint8_t norThis) {
  for (;;) {
    OfferKeys({});  // any of many: typed on a keyboard
    const uint8_t key = UpperCase(ReadKey());
    if (isCustomKey(key) && key != notThis && key != norThis) return key;
  }
}

}  // namespace

void askHideAnswers(bool& hideAnswers) {
  SetTextColor(White);
  NewLine();
  WriteText("Would you like your answers hidden so that other people who");
  NewLine();
  WriteText("May be looking at your screen won't be able to tell what you");
  NewLine();
  WriteText("Entered for your answer? (Y/N) ");
  const uint8_t answer = readYesOrNo();
  echoAccepted(answer);
  SetTextColor(White);
  hideAnswers = answer == 'Y';
}

void askPlayerCount(int16_t& playerCount) {
  WriteText("How many people will be taking the test (1-9)? ");
  uint8_t key = 0;
  std::vector<OfferedKey> digits;
  for (int n = 1; n <= MaxPlayers; ++n) digits.push_back({std::to_string(n), std::to_string(n)});
  do {
    OfferKeys(digits);
    key = ReadKey();  // digits as typed
  } while (key < '1' || key > '0' + MaxPlayers);
  echoAccepted(key);
  DelayMs(PlayerCountPauseMs);
  playerCount = static_cast<int16_t>(key - '0');
}

void setupAnswerKeys(KeyTable& yesKeys, KeyTable& noKeys, uint8_t& saveKey,
                     int16_t playerCount) {
  SetTextColor(White);
  WriteText("Do you want customized keys (as opposed to the standard Y/N)? ");
  const uint8_t answer = readYesOrNo();
  echoAccepted(answer);

  if (answer == 'N') {
    for (int p = 1; p <= playerCount; ++p) {
      yesKeys[p] = 'Y';
      noKeys[p] = 'N';
    }
    saveKey = 'S';
    return;
  }

  // Asked whatever the test size, though it works only in tests of more
  // than 100 questions.
  SetTextColor(White);
  WriteText("Enter key to save the game with: ");
  saveKey = readCustomKey(0, 0);
  echoAccepted(saveKey);

  // Every player types on the same two rows, and each echo is blanked before
  // the next player comes, so no chosen answer key stays on screen.
  for (int p = 1; p <= playerCount; ++p) {
    SetTextColor(White);
    WriteText("Player ");
    WriteNumber(p);
    WriteText("'s YES key: ");
    yesKeys[p] = readCustomKey(saveKey, saveKey);
    echoAccepted(yesKeys[p]);

    SetTextColor(White);
    WriteText("Player ");
    WriteNumber(p);
    WriteText("'s NO key: ");
    noKeys[p] = readCustomKey(yesKeys[p], saveKey);
    echoAccepted(noKeys[p]);

    GotoXY(YesEchoColumn, WhereY() - 2);
    WriteText("   ");
    GotoXY(NoEchoColumn, WhereY() + 1);
    WriteText("   ");
    GotoXY(1, WhereY() - 1);
  }
}

}  // namespace snm
