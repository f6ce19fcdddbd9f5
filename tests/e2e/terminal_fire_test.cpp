// The fire's rows on the terminal: on 80 x 25, the size the game asks for,
// the two text rows and the fire's base show, the fire's top pair of rows
// giving way; on 80 x 26 every row shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

using Rgb = std::tuple<int, int, int>;

struct Halves {
  Rgb upper, lower;
  bool operator==(const Halves&) const = default;
};

void PrintTo(const Halves& h, std::ostream* out) {
  const auto show = [&](const Rgb& c) {
    *out << "(" << std::get<0>(c) << "," << std::get<1>(c) << "," << std::get<2>(c) << ")";
  };
  *out << "upper ";
  show(h.upper);
  *out << " lower ";
  show(h.lower);
}

// The colours a cell of the half-block rendering shows in its upper and
// lower half, whatever glyph drew it; a cell of any other glyph shows its
// code point in both, so it matches only the same glyph.
Halves HalvesOf(const TermCell& c) {
  const Rgb fg{c.fgR, c.fgG, c.fgB}, bg{c.bgR, c.bgG, c.bgB};
  switch (c.ch) {
    case 0x2580: return {fg, bg};
    case 0x2584: return {bg, fg};
    case 0x2588: return {fg, fg};
    case 0:
    case ' ': return {bg, bg};
    default: return {{-1, -1, static_cast<int>(c.ch)}, {-1, -1, static_cast<int>(c.ch)}};
  }
}

int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The screen of an early intro frame held by the terminal: the answer to
// the first status query waits in the input before the program reads it,
// and no later query is answered, so once the few frames allowed on their
// way have gone, the last of them stays for two seconds. Which frame that is follows from the program's own order,
// and its fire from the generator, which is never seeded from the clock:
// the same at every start.
std::vector<std::vector<Halves>> HeldFrame(int rows) {
  TempDir dir;
  SessionOptions o = InFolder(dir, {});
  o.rows = rows;
  Session s(o);
  s.send("\x1b[0n");
  EXPECT_TRUE(s.waitFor([&] { return Count(s.raw(), "\x1b[5n") >= 2; })) << "no second status query";
  for (int sent = 0; sent != Count(s.raw(), "\x1b[5n");) {
    sent = Count(s.raw(), "\x1b[5n");
    s.pump(300);
  }
  EXPECT_LE(Count(s.raw(), "\x1b[5n"), 6) << "the frames were not held";
  EXPECT_NE(s.rowText(1).find("Sinometer v2.69B - Will YOU burn in Hell?"), std::string::npos) << s.screenText();
  std::vector<std::vector<Halves>> screen(rows);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= 80; ++c) screen[r - 1].push_back(HalvesOf(s.cell(c, r)));
  return screen;
}

TEST(TerminalFire, On25RowsTheFiresBaseShowsAndItsTopPairGivesWay) {
  const std::vector<std::vector<Halves>> tall = HeldFrame(26);
  const std::vector<std::vector<Halves>> pc = HeldFrame(25);
  ASSERT_EQ(tall.size(), 26u);
  ASSERT_EQ(pc.size(), 25u);
  // The text rows alike; terminal row t of 25 shows what row t + 1 of 26
  // shows, down to the bottom row, which holds the fuel.
  for (int t = 0; t < 2; ++t) EXPECT_EQ(pc[t], tall[t]) << "text row " << t;
  for (int t = 2; t < 25; ++t)
    for (int c = 0; c < 80; ++c)
      ASSERT_EQ(pc[t][c], tall[t + 1][c]) << "terminal row " << t << " of 25, column " << c;
  // The fuel is random: its lower halves, the bottom model row, show many
  // colours across the row, where the rows it feeds are smoother.
  std::vector<Rgb> colours;
  for (int c = 1; c < 80; ++c)
    if (std::find(colours.begin(), colours.end(), pc[24][c].lower) == colours.end())
      colours.push_back(pc[24][c].lower);
  EXPECT_GE(colours.size(), 6u) << "the bottom row does not show the fuel";
}

}  // namespace
}  // namespace e2e
