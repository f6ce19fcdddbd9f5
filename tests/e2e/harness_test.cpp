// The harness itself: the program's bytes reach libvterm in whole
// characters, however the terminal's reads split them, and the answers to
// its queries come in the order the queries came.
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

// The code points of the first row's cells once `pieces` are written, one
// write each, to a fresh libvterm.
std::vector<uint32_t> FirstRow(const std::vector<std::string>& pieces) {
  VTerm* vt = vterm_new(2, 12);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (const std::string& piece : pieces) vterm_input_write(vt, piece.data(), piece.size());
  std::vector<uint32_t> row;
  for (int column = 0; column < 12; ++column) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{0, column}, &cell);
    row.push_back(cell.chars[0]);
  }
  vterm_free(vt);
  return row;
}

}  // namespace

TEST(WholeCharacters, EverySplitOfTheBytesShowsTheSameCells) {
  // a, e acute (2 bytes), b, a full and an upper half block (3 bytes each),
  // c, a letter of 4 bytes, d.
  const std::string text = "a\xc3\xa9" "b\xe2\x96\x88\xe2\x96\x80" "c\xf0\x90\x8d\x88" "d";
  const std::vector<uint32_t> whole = FirstRow({text});
  ASSERT_EQ(std::vector<uint32_t>(whole.begin(), whole.begin() + 8),
            (std::vector<uint32_t>{'a', 0xE9, 'b', 0x2588, 0x2580, 'c', 0x10348, 'd'}));
  for (size_t first = 0; first <= text.size(); ++first) {
    for (size_t second = first; second <= text.size(); ++second) {
      SCOPED_TRACE("reads split at " + std::to_string(first) + " and " + std::to_string(second));
      e2e::WholeCharacters characters;
      std::vector<std::string> pieces;
      for (const auto& [from, to] : {std::pair{size_t{0}, first}, {first, second}, {second, text.size()}})
        pieces.push_back(characters.take(text.data() + from, to - from));
      EXPECT_EQ(FirstRow(pieces), whole);
    }
  }
}

TEST(WholeCharacters, APartialCharacterWaitsAndStrayBytesPass) {
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> handedOn;
  };
  const Case cases[] = {
      {"plain text", {"ab", "c"}, {"ab", "c"}},
      {"a block split after its lead byte", {"a\xe2", "\x96\x88z"}, {"a", "\xe2\x96\x88z"}},
      {"a block split before its last byte", {"\xe2\x96", "\x88"}, {"", "\xe2\x96\x88"}},
      {"a 4-byte letter in three reads", {"\xf0\x90", "\x8d", "\x88!"}, {"", "", "\xf0\x90\x8d\x88!"}},
      {"continuation bytes without a lead pass as they are", {"x\x96\x88\x88"}, {"x\x96\x88\x88"}},
      {"an escape sequence is not held", {"\x1b[", "2J"}, {"\x1b[", "2J"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::WholeCharacters characters;
    std::vector<std::string> handedOn;
    for (const std::string& read : c.reads) handedOn.push_back(characters.take(read.data(), read.size()));
    EXPECT_EQ(handedOn, c.handedOn);
  }
}

// The harness answers the queries in the order they came in the program's
// output, however its reads split it and however soon each answer is due:
// the game's way out relies on a terminal answering in turn.
TEST(TerminalAnswers, AnswersKeepTheOrderOfTheQueries) {
  const std::string shapeQuery = "\x1bP$q q\x1b\\";
  const std::string statusQuery = "\x1b[5n";
  const std::string shapeAnswer = "\x1bP1$r6 q\x1b\\";
  const std::string statusAnswer = "\x1b[0n";
  struct Case {
    const char* what;
    std::string output;
    int statusAfterMs, shapeAfterMs;
    std::vector<std::string> dueAtOnce, dueLater;  // at 0 ms, and at 400 ms
  };
  const Case cases[] = {
      {"the shape query, then the status query, answered alike", "\x1b[?1049h" + shapeQuery + "ab" + statusQuery,
       400, 400, {}, {shapeAnswer, statusAnswer}},
      {"the shape's answer at once waits for none", shapeQuery + statusQuery, 400, 0, {shapeAnswer},
       {statusAnswer}},
      {"the status query first: a shape answer due at once waits for it", statusQuery + shapeQuery, 400, 0, {},
       {statusAnswer, shapeAnswer}},
      {"two status queries around the shape query", statusQuery + shapeQuery + statusQuery, 0, 400,
       {statusAnswer}, {shapeAnswer, statusAnswer}},
      {"a status query never answered", shapeQuery + statusQuery, -1, 400, {}, {shapeAnswer}},
  };
  for (const Case& c : cases) {
    // Every split of the output into two reads, and the whole in one.
    for (size_t split = 0; split <= c.output.size(); ++split) {
      SCOPED_TRACE(std::string(c.what) + ", reads split at " + std::to_string(split));
      e2e::TerminalAnswers answers(c.statusAfterMs, shapeAnswer, c.shapeAfterMs);
      answers.take(c.output.data(), split, 0);
      answers.take(c.output.data() + split, c.output.size() - split, 0);
      EXPECT_EQ(answers.due(0), c.dueAtOnce);
      EXPECT_EQ(answers.due(399), std::vector<std::string>{});
      EXPECT_EQ(answers.due(400), c.dueLater);
      EXPECT_EQ(answers.nextDueAt(), -1) << "an answer left over";
      EXPECT_EQ(answers.shapeQueries(), 1);
    }
  }
}

// Queries the terminal does not answer are counted all the same, and the
// most left open at once is kept.
TEST(TerminalAnswers, UnansweredQueriesAreCounted) {
  e2e::TerminalAnswers answers(-1, "", 0);
  const std::string output = "\x1b[5n\x1bP$q q\x1b\\\x1b[5n\x1b[5";
  answers.take(output.data(), output.size(), 0);
  EXPECT_EQ(answers.due(10000), std::vector<std::string>{});
  EXPECT_EQ(answers.statusQueries(), 2);
  EXPECT_EQ(answers.shapeQueries(), 1);
  EXPECT_EQ(answers.mostStatusQueriesOpen(), 2);
  answers.take("n", 1, 0);
  EXPECT_EQ(answers.statusQueries(), 3) << "a query split between two reads";
}
