// The harness itself: the program's bytes reach libvterm in whole
// characters, however the terminal's reads split them.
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
