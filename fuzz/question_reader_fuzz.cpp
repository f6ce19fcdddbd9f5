// The question-file reader on any bytes: readTextLine against a plain model
// of the line rules, then the question loop's reading and display steps
// (readQuestion, showQuestion, the section count) over the whole file on the
// in-memory console, with the run state's limits checked after every step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "files.h"
#include "fuzz_support.h"
#include "keys.h"
#include "linereader.h"
#include "memory_console.h"
#include "runstate.h"
#include "testrun.h"

namespace {

using namespace snm;

constexpr const char* FileName = "Pur200.tes";

// The lines of the file as the rules give them: the text ends at the first
// Ctrl-Z; a line ends at a carriage return, and a line feed right after it
// belongs to the line end; only the first 255 characters of a line are kept.
std::vector<std::string> ModelLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(static_cast<char>(KeyCtrlZ)));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\r', pos);
    std::string_view line = bytes.substr(pos, end == std::string_view::npos ? end : end - pos);
    lines.emplace_back(line.substr(0, MaxStringLength));
    if (end == std::string_view::npos) break;
    pos = end + 1;
    if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
  }
  return lines;
}

void CheckLineReader(std::string_view bytes) {
  const std::vector<std::string> expected = ModelLines(bytes);
  TextFile file;
  OpenTextFile(file, FileName);
  size_t count = 0;
  std::string line;
  while (!TextAtEnd(file)) {
    readTextLine(file, line);
    FUZZ_CHECK(count < expected.size(), "more lines read than the file holds");
    FUZZ_CHECK(line == expected[count], "line " + std::to_string(count + 1) + " differs");
    ++count;
  }
  FUZZ_CHECK(count == expected.size(), "the file ended early at line " + std::to_string(count));
  // Reading at the end is no failure and yields the empty line, again and again.
  for (int i = 0; i < 2; ++i) {
    line = "x";
    readTextLine(file, line);
    FUZZ_CHECK(line.empty(), "a read at the end gave a line");
  }
  CloseTextFile(file);
}

void CheckScreenState() {
  const ScreenModel& s = Screen();
  FUZZ_CHECK(s.rows == NormalRows, "the screen left 80 x 25");
  FUZZ_CHECK(s.cursorX >= 1 && s.cursorX <= ScreenColumns, "cursor column off the screen");
  FUZZ_CHECK(s.cursorY >= 1 && s.cursorY <= s.rows, "cursor row off the screen");
}

void CheckRunState(const RunState& rs) {
  FUZZ_CHECK(rs.sectionCount >= 1 && rs.sectionCount <= MaxSections,
             "section " + std::to_string(rs.sectionCount) + " outside 1..40");
  FUZZ_CHECK(rs.linesRead >= 1 && rs.linesRead <= MaxLinesRead, "linesRead out of range");
  FUZZ_CHECK(rs.questionNo >= 0 && rs.questionNo <= MaxQuestionNo, "questionNo out of range");
  FUZZ_CHECK(rs.currentLine.size() <= MaxStringLength, "currentLine longer than 255");
  FUZZ_CHECK(rs.currentLine.empty() || rs.currentLine[0] != '*',
             "a note line was taken for the question");
  for (int s = 1; s <= rs.sectionCount; ++s)
    FUZZ_CHECK(rs.sectionTitles[s].size() <= MaxStringLength - 2, "a title longer than 253");
}

// Whether rows first..last show the text.
bool RowsShow(int first, int last, const std::string& text) {
  for (int row = first < 1 ? 1 : first; row <= last; ++row)
    if (RowText(row).find(text) != std::string::npos) return true;
  return false;
}

void CheckQuestionLoop() {
  const std::string peekError = "Error in peek";

  RunState rs;
  resetRunState(rs);
  rs.currentLine.clear();
  OpenTextFile(rs.questionFile, FileName);
  int previousLines = 0;
  try {
    do {
      readQuestion(rs);
      CheckRunState(rs);
      FUZZ_CHECK(rs.linesRead > previousLines || rs.linesRead == MaxLinesRead,
                 "a question entry read no line");
      previousLines = rs.linesRead;
      CheckScreenState();
      // A question could spell the message itself, or make it appear with
      // the control characters that act on the screen (bell, backspace,
      // carriage return); then the screen cannot tell.
      const bool questionMayShowIt = rs.currentLine.find("peek") != std::string::npos ||
                                     rs.currentLine.find_first_of("\a\b\r") != std::string::npos;
      const int16_t before = rs.questionNo;
      const int startRow = WhereY();
      const int scrolledBefore = Screen().pendingScroll;
      showQuestion(rs);
      FUZZ_CHECK(rs.questionNo == before + 1, "showQuestion did not number the question");
      CheckScreenState();
      // The main loop's step between showing and answering.
      FUZZ_CHECK(rs.sectionSizes[rs.sectionCount] < 255, "a section size wrapped");
      ++rs.sectionSizes[rs.sectionCount];
      // The rows the question was written on, where it started now scrolled
      // up by as many rows as the screen moved.
      const int scrolled = Screen().pendingScroll - scrolledBefore;
      if (!questionMayShowIt)
        FUZZ_CHECK(!RowsShow(startRow - scrolled, WhereY(), peekError),
                   "the word wrap read outside the question");
      // The answers end the question's row, so that the next question starts
      // on a row of its own.
      NewLine();
    } while (!questionFileAtEnd(rs));
  } catch (const ProgramExit& e) {
    // The one stop a question file can cause: a section of more questions
    // than an 8-bit size counts.
    FUZZ_CHECK(e.code == ErrInvalidQuestionFile, "unexpected stop: " + e.message);
    FUZZ_CHECK(rs.sectionSizes[rs.sectionCount] == MaxSectionSize, "stopped below the limit");
  }
  CloseTextFile(rs.questionFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterWorkFolder();
  fuzz::WriteWholeFile(FileName, data, size);
  MemoryDisplay display;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLineReader(bytes);
  CheckQuestionLoop();
  return 0;
}
