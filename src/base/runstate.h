// The state one test run carries from the choice of a test to its results.
// There is exactly one: the main loop owns it, resets it at the start of
// every run and hands it, in-out, to each step that reads or writes it (or
// to a step that needs one field, that field). No step reaches it any other
// way.
#pragma once

#include <cstdint>
#include <string>

#include "files.h"

namespace snm {

constexpr int MaxPlayers = 9;
constexpr int MaxSections = 40;
constexpr int16_t AbortedMark = 9998;
constexpr int16_t SavedMark = 9999;
constexpr size_t MaxStringLength = 255;

// Tables are indexed from 1, as players, sections and slots are numbered;
// entry 0 is unused.
using YesCountTable = int16_t[MaxPlayers + 1][MaxSections + 1];
using SectionSizeTable = uint8_t[MaxSections + 1];
using SectionTitleTable = std::string[MaxSections + 1];
using KeyTable = uint8_t[MaxPlayers + 1];

struct RunState {
  int16_t testSize = 0;
  int16_t questionNo = 0;
  int16_t linesRead = 0;
  int16_t playerCount = 0;
  bool hideAnswers = false;
  KeyTable yesKeys = {};
  KeyTable noKeys = {};
  uint8_t saveKey = 'S';
  YesCountTable yesCounts = {};
  uint8_t sectionCount = 0;
  SectionSizeTable sectionSizes = {};
  SectionTitleTable sectionTitles;
  std::string currentLine;
  TextFile questionFile;
};

// Questions, counters and keys back to the start of a run; testSize,
// hideAnswers, saveKey, currentLine and sectionTitles are set again before
// use.
void resetRunState(RunState& rs);

// Keeps the first characters of value up to maxLength, as the game's
// length-counted strings do.
void assignString(std::string& target, const std::string& value,
                  size_t maxLength = MaxStringLength);

}  // namespace snm
