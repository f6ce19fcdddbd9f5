// What the question loop costs on the wire: questions written on a full
// screen, so that every one scrolls, and answered by one or more players.
// The writer's bytes go to libvterm; after every update the emulator must
// show the model, and the cursor must have been moved only relatively (a
// line feed, a carriage return, a step up or along the row), never to an
// absolute position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "memory_console.h"
#include "terminal_writer.h"
#include "vterm_emulator.h"

namespace snm {
namespace {

using namespace test;

std::string ModelRow(int row) {  // 0-based
  std::string text;
  for (int c = 0; c < ScreenColumns; ++c) text.push_back(static_cast<char>(Screen().cells[row][c].ch));
  return text;
}

// The cursor positionings (CSI ... H) among the bytes.
int AbsoluteMoves(const std::string& bytes) {
  int moves = 0;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
    if (j < bytes.size() && bytes[j] == 'H') ++moves;
    i = j;
  }
  return moves;
}

struct LoopCase {
  const char* name;
  ColorDepth depth;
  int players;
};

const LoopCase LoopCases[] = {
    {"one player, 24-bit", ColorDepth::TrueColor, 1},
    {"one player, 256 colours", ColorDepth::Indexed256, 1},
    {"one player, 16 colours", ColorDepth::Ansi16, 1},
    {"three players, 24-bit", ColorDepth::TrueColor, 3},
};

const std::string Question =
    "Have you ever told a friend that a present was just what you wanted?";

TEST(ConsoleWire, QuestionsOnAFullScreenNeedNoAbsoluteCursorMoves) {
  for (const LoopCase& c : LoopCases) {
    SCOPED_TRACE(c.name);
    // The console of an in-memory display, without the display: the test
    // takes the model to the writer itself.
    MemoryDisplay console;
    InstallOutput(nullptr);
    InstallInput(nullptr);
    ResetConsole();
    TerminalWriter writer;
    ResetTerminalWriter(writer, TerminalCaps{c.depth, NormalRows, ScreenColumns});
    Emulator terminal(NormalRows, ScreenColumns);
    std::string out;
    // Every update leaves the terminal showing the model, cursor included.
    auto present = [&] {
      UpdateTerminal(writer, Screen(), out);
      terminal.feed(out);
      for (int row = 0; row < NormalRows; ++row)
        EXPECT_EQ(terminal.rowText(row), ModelRow(row)) << "row " << row + 1;
      EXPECT_EQ(terminal.cursorRow(), Screen().cursorY - 1);
      EXPECT_EQ(terminal.cursorColumn(), Screen().cursorX - 1);
      return out;
    };
    // The first questions fill the screen; from then on each one scrolls.
    int scrolledQuestions = 0;
    for (int number = 1; number <= 40; ++number) {
      std::vector<std::string> updates;
      SetTextColor(13);
      WriteNumber(number);
      WriteText(". ");
      SetTextColor(15);
      WriteText(Question);
      WriteChar(' ');
      if (c.players > 1) NewLine();
      updates.push_back(present());  // waiting for player 1
      for (int p = 1; p <= c.players; ++p) {
        if (c.players > 1) {
          SetTextColor(14);
          WriteText("P" + std::to_string(p) + ": ");
        }
        SetTextColor(p + 1);
        WriteText(number % 2 ? "Y   " : "N   ");
        if (p < c.players) updates.push_back(present());  // waiting for the next player
      }
      SetTextColor(15);
      NewLine();
      if (HasFailure()) FAIL() << "question " << number;
      if (number <= NormalRows) continue;
      ++scrolledQuestions;
      for (const std::string& u : updates)
        EXPECT_EQ(AbsoluteMoves(u), 0) << "question " << number << ": " << u.size() << " bytes";
    }
    EXPECT_GT(scrolledQuestions, 10);
  }
}

TEST(ConsoleWire, AnAnswerOnTheRowThatScrolledUpShowsInThePlayersColour) {
  // The console of an in-memory display, without the display: the test
  // takes the model to the writer itself.
  MemoryDisplay console;
  InstallOutput(nullptr);
  InstallInput(nullptr);
  ResetConsole();
  TerminalWriter writer;
  ResetTerminalWriter(writer, TerminalCaps{ColorDepth::TrueColor, NormalRows, ScreenColumns});
  Emulator terminal(NormalRows, ScreenColumns);
  std::string out;
  auto present = [&] {
    UpdateTerminal(writer, Screen(), out);
    terminal.feed(out);
  };
  GotoXY(1, NormalRows);
  SetTextColor(15);
  WriteText("1. " + Question + " ");
  present();
  const int echoColumn = WhereX() - 1;  // 0-based
  // The echo, then the line end that scrolls the echo's row up by one, in
  // one update: the terminal scrolls first and then goes back up to it.
  SetTextColor(2);
  WriteText("Y   ");
  SetTextColor(15);
  NewLine();
  present();
  EXPECT_EQ(terminal.rowText(NormalRows - 2).substr(echoColumn, 1), "Y");
  EXPECT_EQ(terminal.cell(NormalRows - 2, echoColumn).fg.rgb, (Rgb{0x00, 0xAA, 0x00}));
  EXPECT_EQ(AbsoluteMoves(out), 0) << out.size() << " bytes";
  EXPECT_EQ(terminal.cursorRow(), NormalRows - 1);
  EXPECT_EQ(terminal.cursorColumn(), 0);
}

}  // namespace
}  // namespace snm
