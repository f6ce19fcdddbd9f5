// The join screen's code as a camera sees it: the terminal's cells drawn as
// a picture (cells_picture.py) and read back by zbarimg.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"
#include "phone_steps.h"

namespace phones {

inline std::string Hex(uint8_t r, uint8_t g, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

// The screen's cells as cells_picture.py takes them.
inline nlohmann::json CellsOf(e2e::Session& s) {
  nlohmann::json rows = nlohmann::json::array();
  for (int row = 1; row <= 25; ++row) {
    nlohmann::json cells = nlohmann::json::array();
    for (int column = 1; column <= 80; ++column) {
      const e2e::TermCell c = s.cell(column, row);
      const std::string fore = c.fgIsRgb ? Hex(c.fgR, c.fgG, c.fgB) : "#aaaaaa";
      const std::string back = c.bgIsRgb ? Hex(c.bgR, c.bgG, c.bgB) : "#000000";
      cells.push_back(nlohmann::json::array({c.ch, fore, back}));
    }
    rows.push_back(cells);
  }
  return rows;
}

// Runs a command and gives its standard output.
inline std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The folder the tests' pictures are kept in.
inline std::string Pictures() {
  const std::string folder = SNM_PHONE_ARTIFACTS;
  Output("mkdir -p '" + folder + "'");
  return folder;
}

// The screen, once it has settled (the code drawn whole), photographed into
// the pictures' folder as NAME.png and its code read back: zbarimg's output,
// one line a code.
inline std::string CodeOnTheScreen(e2e::Session& s, const e2e::TempDir& dir, const std::string& name) {
  SettledScreen(s);
  const std::string cells = dir.file("cells.json");
  std::ofstream(cells) << CellsOf(s).dump();
  const std::string picture = Pictures() + "/" + name + ".png";
  EXPECT_EQ(std::system(("/usr/bin/python3 '" SNM_SOURCE_DIR "/tests/phones/cells_picture.py' '" + cells + "' '" +
                         picture + "'")
                            .c_str()),
            0);
  return Output("zbarimg --quiet --raw '" + picture + "'");
}

}  // namespace phones
