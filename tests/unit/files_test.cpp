// File services: letter case, the record files, the error numbers and the
// whole-file replacement.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <type_traits>
#include <utility>

#include "console.h"
#include "files.h"
#include "memory_console.h"
#include "test_support.h"

namespace snm {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::StopOf;
using testing::WriteFileBytes;


// The run-time errors are listed once, in files.h; README and the man page
// name the same numbers in the same order.
TEST(ConsoleFiles, TheDocumentsListEveryRunTimeErrorInOrder) {
  // Both documents are read from the source tree through SNM_SOURCE_DIR, so the result does not
  // depend on the folder the test runs in.
  const std::string readme = ReadFileBytes(std::string(SNM_SOURCE_DIR) + "/README.md");
  const std::string manual = ReadFileBytes(std::string(SNM_SOURCE_DIR) + "/packaging/sinometer.6.in");
  struct Document {
    const char* name;
    std::string text;
    // The search starts at this sentence, so numbers earlier in the document cannot match. The
    // README's text includes its line break, so rewrapping that sentence there fails the test.
    std::string start;   // where the list begins
    std::string before;  // what stands before each number
  } documents[] = {
      {"README", readme, "and the\nnumber as the exit code:", " "},
      {"man page", manual, "and the number as the exit status:", ".B "},
  };
  for (const Document& d : documents) {
    SCOPED_TRACE(d.name);
    size_t at = d.text.find(d.start);
    ASSERT_NE(at, std::string::npos);
    for (const RunErrorName& error : RunErrorNames) {
      SCOPED_TRACE(error.number);
      // Each search goes on from the previous hit, so a number listed before its predecessor is
      // not found. The characters on both sides keep a number from matching inside a longer one: 5
      // is sought as " 5 " in the README and as ".B 5" with a line end in the man page.
      at = d.text.find(d.before + std::to_string(error.number) + (d.before == " " ? " " : "\n"), at);
      EXPECT_NE(at, std::string::npos);
      // With no position to go on from, each later search would fail too, so only the first
      // missing number is reported.
      if (at == std::string::npos) break;
    }
  }
}

TEST(ConsoleFiles, FindFileIgnoresLetterCaseAndFindsOrdinaryFilesOnly) {
  ScopedTempDir dir;
  WriteFileBytes("pur200.tes", "12345");
  // Letter case aside, this is the name asked for below, so that lookup can fail only because of
  // the entry's kind.
  std::filesystem::create_directory("PURITY.HOF");

  FoundFile f = FindFile("PUR200.tes");
  EXPECT_TRUE(f.found);
  EXPECT_EQ(f.size, 5u);
  EXPECT_EQ(f.nameOnDisk, "pur200.tes");
  EXPECT_TRUE(FindFile("Pur200.TES").found);
  EXPECT_FALSE(FindFile("purity.hof").found) << "a directory is no file";
  EXPECT_FALSE(FindFile("Pur400.tes").found);
  EXPECT_FALSE(FindFile("").found);
  // The last part matches a file of this folder, but a name with a path in it is still not found.
  EXPECT_FALSE(FindFile("../pur200.tes").found);
}

TEST(ConsoleFiles, AmongNamesThatDifferOnlyInCaseTheChoiceIsDeterministic) {
  ScopedTempDir dir;
  // The three names need a file system that tells letter case apart. Their lengths differ, so the
  // size found tells which file was chosen.
  WriteFileBytes("pur200.tes", "aa");
  WriteFileBytes("PUR200.TES", "bbbb");
  WriteFileBytes("Pur200.tes", "cccccc");
  EXPECT_EQ(FindFile("Pur200.tes").nameOnDisk, "Pur200.tes") << "an exact match wins";
  // No name matches exactly, so byte order decides: capitals sort before small letters, which puts
  // PUR200.TES before Pur200.tes and pur200.tes. Its 4 bytes confirm the choice.
  EXPECT_EQ(FindFile("pUR200.tes").nameOnDisk, "PUR200.TES") << "else the smallest name";
  EXPECT_EQ(FindFile("pUR200.tes").size, 4u);
  // The mixed-case name and its upper-case form reach the same file.
  EXPECT_EQ(ResolveName("PUR200.TES"), ResolveName("PUR200.tes"));
}

TEST(ConsoleFiles, DeleteFileFindsTheFileWhateverItsCase) {
  ScopedTempDir dir;
  WriteFileBytes("pur200.sav", "x");
  DeleteFile("Pur200.sav");
  EXPECT_FALSE(FindFile("Pur200.sav").found);
  // Reaching the end of the test is the check here: a stop of the program would fail it.
  DeleteFile("Pur200.sav");  // a missing file is not reported
}

// The storage hears of every file written whole or deleted (the browser
// stores its folder then), and of nothing that failed or only read.
TEST(ConsoleFiles, TheStorageIsToldOfEachFileWrittenOrDeleted) {
  ScopedTempDir dir;
  // The display must exist before the first file operation, since the list compared at the end
  // starts with that write.
  MemoryDisplay display;
  const char record[4] = {'a', 'b', 'c', 'd'};
  ReplaceFile("purity.hof", record, sizeof record);
  RecordFile file;
  OpenRecordFile(file, "purity.hof", sizeof record);
  char back[4];
  ReadRecord(file, back);
  CloseRecordFile(file);  // only read: no change
  CreateRecordFile(file, "Pur200.sav", sizeof record);
  WriteRecord(file, record);
  CloseRecordFile(file);
  // The file is Pur200.sav on disk, but the change is reported under the name passed in, as the
  // expected list shows.
  DeleteFile("PUR200.SAV");
  DeleteFile("Pur400.sav");  // no such file: nothing deleted
  // The folder stands where the file would go, so the replacement stops with 5 and must leave no
  // "wrote Pur500.sav" in the list.
  std::filesystem::create_directory("Pur500.sav");
  EXPECT_EQ(StopOf([&] { ReplaceFile("Pur500.sav", record, sizeof record); }).code, ErrAccessDenied);
  EXPECT_EQ(display.fileChanges,
            (std::vector<std::string>{"wrote purity.hof", "wrote Pur200.sav", "deleted PUR200.SAV"}));
}

// A whole file read, found in any letter case through its name on disk; a
// file that is not there is no failure. A rename is the old name deleted and
// the new one written; renaming what is not there stops with 2.
TEST(ConsoleFiles, AWholeFileIsReadAndAFileIsRenamed) {
  ScopedTempDir dir;
  MemoryDisplay display;
  // The zero byte in the middle shows that the content is handled by length and does not end at a
  // zero.
  WriteFileBytes("Pur200.SAV", std::string("a\0b", 3));
  // The old content must be gone after each call: replaced by the bytes read, or emptied when
  // there is no file.
  std::vector<unsigned char> bytes{1, 2};
  EXPECT_EQ(ReadFileUpTo(ResolveName("pur200.sav"), 3, bytes, Links::Followed).outcome, ReadOutcome::Read);
  EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 0, 'b'}));
  EXPECT_EQ(ReadFileUpTo("missing.tes", 3, bytes, Links::Followed).outcome, ReadOutcome::NoFile);
  EXPECT_TRUE(bytes.empty());

  RenameFile("pur200.sav", "Pur200.sav.old");
  EXPECT_EQ(ReadFileBytes("Pur200.sav.old"), std::string("a\0b", 3));
  EXPECT_FALSE(FindFile("Pur200.sav").found);
  // Unlike a plain delete, the rename reports the old file by its name on disk, Pur200.SAV, and
  // not by the pur200.sav passed in.
  EXPECT_EQ(display.fileChanges, (std::vector<std::string>{"deleted Pur200.SAV", "wrote Pur200.sav.old"}));
  const ProgramExit stop = StopOf([] { RenameFile("Pur400.sav", "Pur400.sav.old"); });
  EXPECT_EQ(stop.code, ErrFileNotFound);
  EXPECT_EQ(stop.message, "Runtime error 2: cannot rename Pur400.sav: file not found");
}

// A file is read only when it is an ordinary file of a size the caller can
// use: the size is looked at first, so nothing of any other file is read.
TEST(ConsoleFiles, AFileIsReadOnlyWhenItsKindAndSizeCanMatter) {
  struct Case {
    const char* what;
    const char* name;
    Links links;
    ReadOutcome outcome;
    // The size is reported for an ordinary file even when it is refused; for other kinds and for a
    // missing file it is 0.
    unsigned long long size;
  };
  const Case cases[] = {
      {"a file of an accepted size", "four", Links::Followed, ReadOutcome::Read, 4},
      {"a file of another size", "five", Links::Followed, ReadOutcome::OtherSize, 5},
      {"a sparse file of 3 GB", "huge", Links::Followed, ReadOutcome::OtherSize, 3ull << 30},
      {"a link followed", "link", Links::Followed, ReadOutcome::Read, 4},
      {"a link not followed", "link", Links::NotFollowed, ReadOutcome::OtherKind, 0},
      {"a link to an endless device", "zero", Links::Followed, ReadOutcome::OtherKind, 0},
      {"a FIFO, never waited for", "fifo", Links::Followed, ReadOutcome::OtherKind, 0},
      {"a folder", "folder", Links::Followed, ReadOutcome::OtherKind, 0},
      {"nothing", "missing", Links::Followed, ReadOutcome::NoFile, 0},
  };
  ScopedTempDir dir;
  WriteFileBytes("four", "abcd");
  WriteFileBytes("five", "abcde");
  WriteFileBytes("huge", "");
  // The length is set without writing data, so the file takes hardly any disk space. 3 GB is also
  // more than a signed 32-bit number holds, so a size narrowed to one would show.
  std::filesystem::resize_file("huge", 3ull << 30);
  std::filesystem::create_symlink("four", "link");
  std::filesystem::create_symlink("/dev/zero", "zero");
  // Opening a FIFO for reading normally waits for a writer. None comes here, so a plain blocking
  // open would hang the test.
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  std::filesystem::create_directory("folder");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 9 is there to be cleared: a refused file must leave the vector empty, not as it was.
    std::vector<unsigned char> bytes{9};
    const FileRead read = ReadFileOfSize(c.name, {3, 4}, bytes, c.links);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.size, c.size);
    const std::vector<unsigned char> expected =
        c.outcome == ReadOutcome::Read ? std::vector<unsigned char>{'a', 'b', 'c', 'd'} : std::vector<unsigned char>{};
    EXPECT_EQ(bytes, expected);
  }
  std::vector<unsigned char> bytes;
  // The limit is inclusive: 5 bytes pass a limit of 5. With a limit of 4 the file is refused
  // whole, not cut to its first 4 bytes.
  EXPECT_EQ(ReadFileUpTo("five", 5, bytes, Links::Followed).outcome, ReadOutcome::Read);
  EXPECT_EQ(ReadFileUpTo("five", 4, bytes, Links::Followed).outcome, ReadOutcome::OtherSize);
  EXPECT_TRUE(bytes.empty());
}

TEST(ConsoleFiles, TextFileReadsBytesAndEndsAtCtrlZ) {
  ScopedTempDir dir;
  // The literal is split after \x1A because the compiler would otherwise take the c and d as
  // further hex digits. The length 5 counts the two bytes after Ctrl-Z, which must not be reached.
  WriteFileBytes("a.tes", std::string("ab\x1A" "cd", 5));
  TextFile f;
  OpenTextFile(f, "A.TES");
  // Asking for the end only looks ahead: the 'a' is still there for the next read.
  EXPECT_FALSE(TextAtEnd(f));
  EXPECT_EQ(ReadTextByte(f), 'a');
  EXPECT_EQ(ReadTextByte(f), 'b');
  EXPECT_TRUE(TextAtEnd(f)) << "the next character is Ctrl-Z";
  CloseTextFile(f);

  WriteFileBytes("empty.tes", "");
  OpenTextFile(f, "empty.tes");
  EXPECT_TRUE(TextAtEnd(f));
  // At the end the read gives -1, which no byte value from 0 to 255 can be mistaken for.
  EXPECT_EQ(ReadTextByte(f), -1);
  CloseTextFile(f);
}

// A file's descriptor has one owner: the file types move and never copy, a
// moved file reads on where it was, and one given another file closes its
// own.
static_assert(!std::is_copy_constructible_v<TextFile> && !std::is_copy_assignable_v<TextFile>);
// Two copies would each close the same descriptor number, and the second close could hit a file
// opened since under that number.
static_assert(!std::is_copy_constructible_v<RecordFile> && !std::is_copy_assignable_v<RecordFile>);
static_assert(!std::is_copy_constructible_v<FileLock>);

TEST(ConsoleFiles, AFileMovesWithItsDescriptorAndClosesTheOneItHad) {
  ScopedTempDir dir;
  WriteFileBytes("a.tes", "abc");
  WriteFileBytes("b.tes", "xyz");
  TextFile first;
  OpenTextFile(first, "a.tes");
  EXPECT_EQ(ReadTextByte(first), 'a');
  TextFile moved(std::move(first));
  EXPECT_EQ(first.fd, -1) << "the file moved from holds no descriptor";
  // The reading position moves along with the descriptor: 'a' was read before the move, 'b' comes
  // now and 'c' after the second move.
  EXPECT_EQ(ReadTextByte(moved), 'b');

  TextFile other;
  OpenTextFile(other, "b.tes");
  // The number is kept because the assignment overwrites other.fd.
  const int replaced = other.fd;
  other = std::move(moved);
  // fcntl fails on a closed descriptor. The check comes before anything else is opened, since the
  // system hands out freed numbers again.
  EXPECT_EQ(fcntl(replaced, F_GETFD), -1) << "the descriptor it had is closed";
  EXPECT_EQ(ReadTextByte(other), 'c');
  CloseTextFile(other);

  RecordFile record;
  OpenRecordFile(record, "b.tes", 1);
  const int recordFd = record.fd;
  {
    // The inner block ends the new owner's life while the file is still open, so its destructor
    // has to do the closing.
    RecordFile taken(std::move(record));
    EXPECT_EQ(record.fd, -1);
  }
  EXPECT_EQ(fcntl(recordFd, F_GETFD), -1) << "a file still open is closed when it ends";
}

TEST(ConsoleFiles, ErrorNumbersOfFailedOperations) {
  ScopedTempDir dir;
  std::filesystem::create_directory("folder.hof");
  WriteFileBytes("short.rec", "12345");
  struct Case {
    const char* name;
    std::function<void()> operation;
    int code;
    // Only the start of the message is compared, so a case can leave out the wording that follows.
    const char* messageStart;
  };
  const std::vector<Case> cases = {
      {"open a missing text file",
       [] {
         TextFile f;
         OpenTextFile(f, "Pur200.tes");
       },
       2, "Runtime error 2: cannot open Pur200.tes: file not found"},
      {"open a missing record file",
       [] {
         RecordFile f;
         OpenRecordFile(f, "purity.hof", 10);
       },
       2, "Runtime error 2: cannot open purity.hof"},
      {"a path through a missing folder",
       [] {
         TextFile f;
         OpenTextFile(f, "nowhere/x.tes");
       },
       2, "Runtime error 2:"},
      {"open a directory as a record file",
       [] {
         RecordFile f;
         OpenRecordFile(f, "folder.hof", 10);
       },
       5, "Runtime error 5: cannot open folder.hof: access denied"},
      {"open a directory as a text file",
       [] {
         TextFile f;
         OpenTextFile(f, "folder.hof");
       },
       5, "Runtime error 5:"},
      {"create over a directory",
       [] {
         RecordFile f;
         CreateRecordFile(f, "folder.hof", 10);
       },
       5, "Runtime error 5: cannot create folder.hof"},
      {"replace a directory",
       [] { ReplaceFile("folder.hof", "x", 1); }, 5, "Runtime error 5:"},
      {"read a short record",
       [] {
         RecordFile f;
         // Opening succeeds although the file holds 5 bytes and a record takes 10; the shortage is
         // found only by the read.
         OpenRecordFile(f, "short.rec", 10);
         char buffer[10];
         ReadRecord(f, buffer);
       },
       100, "Runtime error 100: cannot read short.rec"},
  };
  for (const Case& c : cases) {
    ProgramExit stop = StopOf(c.operation);
    EXPECT_EQ(stop.code, c.code) << c.name << ": " << stop.message;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(stop.message.rfind(c.messageStart, 0), 0u) << c.name << ": " << stop.message;
  }
}

TEST(ConsoleFiles, RecordFilesReadWholeRecordsToTheEnd) {
  ScopedTempDir dir;
  RecordFile f;
  CreateRecordFile(f, "Data.rec", 4);
  // The record size given on creation decides how much is written: 4 bytes, without the literal's
  // closing zero. Two records therefore make exactly 8 bytes.
  WriteRecord(f, "abcd");
  WriteRecord(f, "efgh");
  CloseRecordFile(f);
  EXPECT_EQ(ReadFileBytes("Data.rec"), "abcdefgh");

  OpenRecordFile(f, "DATA.REC", 4);
  char record[4];
  std::string seen;
  // The end is tested before each read because reading less than a whole record stops the program
  // with 100.
  while (!RecordsAtEnd(f)) {
    ReadRecord(f, record);
    seen.append(record, 4);
  }
  CloseRecordFile(f);
  EXPECT_EQ(seen, "abcdefgh");

  // Creating truncates.
  CreateRecordFile(f, "data.rec", 4);
  // Nothing is written before closing, so the emptiness comes from the creation itself. Reading
  // Data.rec back shows that data.rec reached the existing file.
  CloseRecordFile(f);
  EXPECT_EQ(ReadFileBytes("Data.rec"), "");
}

TEST(ConsoleFiles, ReplaceFileWritesTheWholeFileAndLeavesNoTemporaryFile) {
  ScopedTempDir dir;
  WriteFileBytes("purity.hof", "old content");
  ::chmod("purity.hof", 0640);
  ReplaceFile("PURITY.HOF", "new", 3);
  EXPECT_EQ(ReadFileBytes("purity.hof"), "new");
  // A single entry under the old spelling shows both that no temporary file stayed and that no
  // second file named PURITY.HOF was made.
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"purity.hof"});
  struct stat st;
  ASSERT_EQ(::stat("purity.hof", &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions to
  // compare with the 0640 set above.
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the old file's permission bits are kept";

  // Here there is no old file to replace or to take permissions from, and the write must still
  // succeed.
  ReplaceFile("new.sav", "abc", 3);
  EXPECT_EQ(ReadFileBytes("new.sav"), "abc");
}

}  // namespace
}  // namespace snm
