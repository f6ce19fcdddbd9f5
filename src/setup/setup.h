// The test catalogue with its menu, and the player options.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runstate.h"
#include "test_catalogue.h"

namespace snm {

// Draws the menu and lets the player choose a test; returns true with
// rs.testSize set and rs.questionFile open (at its start, or at the saved
// question after a resume, which restores the rest of the saved fields).
// When no test can be chosen the menu shows where the question files are
// missing and returns false once ESC is pressed: the program then ends as
// after the last test run.
// A notice (at most 79 characters; "" for none) stands on the row between
// the tests and "Selection: ".
bool selectTest(RunState& rs, const std::string& notice = "");

// The line the menu shows when no test can be chosen, at most 79 columns:
// a long folder keeps its end.
std::string noTestHint(const std::string& folder);

// The question files of earlier editions, at start. A player's folder may
// hold untouched copies of question files that an earlier edition shipped;
// a saved game made against one would resume against other questions.

// Each question file of the folder that is, byte for byte, one that an
// earlier edition shipped is replaced whole by this program's own file from
// shippedFolder (where that folder holds it as this program knows it); a
// copy the player changed is left alone, and so is a link (it is the
// player's, and so is what it leads to). A file is read only when its size
// is one that can match. A test whose file is replaced has its saved game
// set aside first, once the replacement is ready, so that a game ended at
// any moment leaves either the old file (the next start goes on) or the new
// one without the old saved game. An upgrade that cannot be made (the copy
// or the folder read-only, a full disk, the shipped file unreadable or not
// an ordinary file) is left out: the copy stays as it is with its saved
// game, and the menu shows it as it is. Returns the catalogue rows whose
// saved game was set aside.
std::vector<int> replaceEarlierQuestionFiles(const std::string& shippedFolder);

// For a folder that is given the shipped question files at every start and
// keeps none of its own (the browser's): it keeps QuestionListName instead,
// the size and digest of each question file as the game last found it. A
// test whose file is not the one listed has its saved game set aside; so has
// every test when there is no list, which an edition before this one left:
// its files were all earlier ones. The list is then written anew if it
// changed. Returns the catalogue rows whose saved game was set aside.
constexpr char QuestionListName[] = "questions.sum";
std::vector<int> setAsideSavesOfChangedQuestions();
// Writes QuestionListName as the folder's question files now are, so that
// the next start sets no saved game aside; the caller holds the folder's
// lock (the browser's reset of its folder).
void writeQuestionList();

// A saved game set aside is renamed, never deleted: to its name with this
// ending, or, when that is taken, the ending and 2, 3, ...; the menu no
// longer sees it. A name is taken by any entry of the folder, in any letter
// case: a file, a folder, a FIFO, a link (one that leads nowhere too); the
// folder is listed once for all of them. A rename the system refuses leaves
// the saved game where it was.
constexpr char SetAsideEnding[] = ".old";
enum class SetAside { NoSavedGame, Done, Failed };
SetAside setSavedGameAside(const TestEntry& test);
// Deletes every saved game of the folder, those set aside included; the
// caller holds the folder's lock.
void deleteSavedGames();

// The most that questions.sum can hold of this program's: a larger file is
// none of its lists, and is not read.
constexpr unsigned long long QuestionListMaxBytes = 4096;

// The menu's one line about the saved games set aside; "" for none.
std::string setAsideNotice(const std::vector<int>& rows);

// Keys the player options accept as customised keys, after upper-casing.
constexpr uint8_t FirstCustomKey = 32;  // the blank
constexpr uint8_t LastCustomKey = 96;   // the grave accent

void askHideAnswers(bool& hideAnswers);
void askPlayerCount(int16_t& playerCount);
// Only when the game was started with phones: the room's code and address
// and a row for each player saying whether a phone has joined, until a key
// starts the test. Phones may still join during the test.
void showJoinScreen(int16_t playerCount, bool hideAnswers);

void setupAnswerKeys(KeyTable& yesKeys, KeyTable& noKeys, uint8_t& saveKey,
                     int16_t playerCount);

}  // namespace snm
