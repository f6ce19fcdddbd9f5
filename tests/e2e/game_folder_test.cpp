// Which folder the real program keeps its files in, decided once at start,
// and the two arguments that need no terminal: --help and --version.
#include <fcntl.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "harness.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

const std::vector<std::string> ShippedFiles = {"Pur100M.tes", "Pur100F.tes", "Pur200.tes", "Pur400.tes",
                                               "Pur500.tes",  "Pur1000.tes", "Pur1500.tes"};

// The program laid out as an install lays it out, under a fresh prefix: so
// it has to find its question files from its own folder.
class StagedInstall {
 public:
  StagedInstall() {
    const fs::path prefix = root_.path();
    fs::create_directories(prefix / SNM_PROGRAM_DIR);
    fs::copy_file(SNM_BINARY, program());
    fs::create_directories(questions());
    for (const std::string& name : ShippedFiles)
      fs::copy_file(fs::path(SNM_QUESTIONS_DIR) / name, questions() / name);
  }
  std::string program() const { return (fs::path(root_.path()) / SNM_PROGRAM_DIR / "sinometer").string(); }
  fs::path questions() const { return fs::path(root_.path()) / SNM_INSTALLED_QUESTIONS_DIR; }
  // The installed program started in `dir` without its intro.
  SessionOptions startIn(const std::string& dir) const {
    SessionOptions o;
    o.program = program();
    o.dir = dir;
    o.args = {"/notitle"};
    return o;
  }

 private:
  TempDir root_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The seven tests of the menu, each shown as available.
void ExpectAllSevenAvailable(Session& s) {
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  for (int row = 5; row <= 11; ++row)
    EXPECT_EQ(s.rowText(row).substr(38, 10), "       Yes") << s.screenText();
}

struct FolderCase {
  const char* name;
  std::optional<std::string> dataHome;  // XDG_DATA_HOME: unset, or this, with {tmp} replaced
  const char* expected;                 // the game folder, below {home} or {tmp}
};

std::string Expand(std::string text, const std::string& home, const std::string& tmp) {
  for (auto [key, value] : std::map<std::string, std::string>{{"{home}", home}, {"{tmp}", tmp}})
    if (size_t at = text.find(key); at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

// From an empty folder the player's own folder is made and given every
// installed question file; the folder the game was started in stays empty.
TEST(GameFolder, FromAnEmptyFolderTheUsersFolderIsCreatedAndFilled) {
  const FolderCase cases[] = {
      {"XDG_DATA_HOME unset", std::nullopt, "{home}/.local/share/sinometer"},
      {"XDG_DATA_HOME empty", "", "{home}/.local/share/sinometer"},
      {"XDG_DATA_HOME relative, so no base folder", "data", "{home}/.local/share/sinometer"},
      {"XDG_DATA_HOME set, not there yet", "{tmp}/data/home", "{tmp}/data/home/sinometer"},
  };
  const StagedInstall install;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir empty, tmp;
    SessionOptions o = install.startIn(empty.path());
    if (c.dataHome) o.env["XDG_DATA_HOME"] = Expand(*c.dataHome, "", tmp.path());
    Session s(o);
    ExpectAllSevenAvailable(s);
    const fs::path folder = Expand(c.expected, s.home().path(), tmp.path());
    EXPECT_TRUE(fs::exists(folder / "purity.hof"));
    for (const std::string& name : ShippedFiles)
      EXPECT_EQ(ReadAll(folder / name), ReadAll(install.questions() / name)) << name;
    EXPECT_EQ(Listing(empty.path()), std::vector<std::string>{}) << "the start folder is left alone";
    if (std::string(c.expected).rfind("{tmp}", 0) == 0) {
      EXPECT_FALSE(fs::exists(fs::path(s.home().path()) / ".local")) << "no folder under HOME";
    }
  }
}

// A folder with a question file, in any letter case, is the game folder as
// it is: nothing is made elsewhere.
TEST(GameFolder, ACurrentFolderWithAQuestionFileIsUsedAsItIs) {
  const StagedInstall install;
  TempDir dir;
  fs::copy_file(install.questions() / "Pur200.tes", fs::path(dir.path()) / "pUR200.TES");
  SessionOptions o = install.startIn(dir.path());
  Session s(o);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  EXPECT_EQ(s.rowText(7).substr(38, 10), "       Yes") << s.screenText();
  EXPECT_EQ(s.rowText(6).substr(38, 15), "    Not On Disk") << "nothing was copied in";
  EXPECT_EQ(Listing(dir.path()),
            (std::vector<std::string>{"pUR200.TES", "purity.hof", "purity.hof.lock"}));
  EXPECT_EQ(Listing(s.home().path()), std::vector<std::string>{}) << "no folder under HOME";
}

// On a later start only what is missing is copied: a changed question file,
// the hall of fame and a saved game stay as they are; a file there in
// another letter case counts as there.
TEST(GameFolder, OnlyMissingQuestionFilesAreCopiedAgain) {
  const StagedInstall install;
  TempDir empty, data;
  const fs::path folder = fs::path(data.path()) / "sinometer";
  fs::create_directories(folder);
  const std::string changed = "a question of my own\r\n";
  const std::string hallOfFame(3720, '\0');
  const std::string savedGame = "not looked at before the menu";
  std::ofstream(folder / "Pur400.tes", std::ios::binary) << changed;
  std::ofstream(folder / "PUR500.TES", std::ios::binary) << changed;
  std::ofstream(folder / "purity.hof", std::ios::binary) << hallOfFame;
  std::ofstream(folder / "Pur200.sav", std::ios::binary) << savedGame;

  SessionOptions o = install.startIn(empty.path());
  o.env["XDG_DATA_HOME"] = data.path();
  Session s(o);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  EXPECT_EQ(ReadAll(folder / "Pur400.tes"), changed);
  EXPECT_EQ(ReadAll(folder / "PUR500.TES"), changed);
  EXPECT_FALSE(fs::exists(folder / "Pur500.tes"));
  EXPECT_EQ(ReadAll(folder / "purity.hof"), hallOfFame);
  EXPECT_EQ(ReadAll(folder / "Pur200.sav"), savedGame);
  for (const char* name : {"Pur100M.tes", "Pur100F.tes", "Pur200.tes", "Pur1000.tes", "Pur1500.tes"})
    EXPECT_EQ(ReadAll(folder / name), ReadAll(install.questions() / name)) << name;
}

// A player's folder as the edition before this one left it: its seven
// question files untouched (tests/data/earlier), saved games of the 200 and
// the 1500, and a 400 the player changed with a saved game too. At start the
// untouched files give way to the installed ones and the saved games made
// against them are set aside; the changed file and its saved game stay; the
// first menu says so in one line.
TEST(GameFolder, UntouchedEarlierQuestionFilesAreReplacedAndTheirSavedGamesSetAside) {
  const StagedInstall install;
  const fs::path earlier = fs::path(SNM_QUESTIONS_DIR) / ".." / "tests" / "data" / "earlier";
  TempDir empty, data;
  const fs::path folder = fs::path(data.path()) / "sinometer";
  fs::create_directories(folder);
  for (const std::string& name : ShippedFiles) fs::copy_file(earlier / name, folder / name);
  std::string changed = ReadAll(earlier / "Pur400.tes");
  changed[500] ^= 1;
  std::ofstream(folder / "Pur400.tes", std::ios::binary | std::ios::trunc) << changed;
  const std::string savedGame(11009, '\x01');
  for (const char* name : {"Pur200.sav", "Pur400.sav", "Pur1500.sav"})
    std::ofstream(folder / name, std::ios::binary) << savedGame;

  SessionOptions o = install.startIn(empty.path());
  o.env["XDG_DATA_HOME"] = data.path();
  Session s(o);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  s.send(keys::Enter);
  ASSERT_TRUE(s.waitForText(2, "Please select test to run:")) << s.screenText();
  for (int row = 5; row <= 11; ++row) {
    const char* status = row == 8 ? "   File Was Modified" : "       Yes";
    EXPECT_EQ(s.rowText(row).substr(38, std::string(status).size()), status) << s.screenText();
  }
  EXPECT_EQ(s.rowText(7).substr(62, 4), "None") << "the 200's saved game is set aside";
  EXPECT_EQ(s.rowText(8).substr(62, 3), "Yes") << "the changed 400 keeps its saved game";
  EXPECT_EQ(s.rowText(11).substr(62, 4), "None");
  const std::string notice = "New questions in tests 3 and 7: their saved games were set aside.";
  EXPECT_EQ(s.rowText(12), notice + std::string(80 - notice.size(), ' '));

  for (const std::string& name : ShippedFiles) {
    if (name == "Pur400.tes") continue;
    EXPECT_EQ(ReadAll(folder / name), ReadAll(install.questions() / name)) << name;
  }
  EXPECT_EQ(ReadAll(folder / "Pur400.tes"), changed);
  EXPECT_EQ(ReadAll(folder / "Pur400.sav"), savedGame);
  for (const char* name : {"Pur200.sav", "Pur1500.sav"}) {
    EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_EQ(ReadAll(folder / (std::string(name) + ".old")), savedGame) << name;
  }
}

// A game folder that cannot be made stops the program before the terminal
// is touched, with the run-time error line and its number. The line names
// the folder as text: a C1 control in its name reaches the terminal
// escaped, never as the control.
TEST(GameFolder, AFolderThatCannotBeCreatedStopsWithTheRuntimeError) {
  struct Case {
    const char* name;
    bool needsNonRoot;
    int code;
    const char* reason;
    const char* leaf = "share";  // the data home's own name
    const char* shown = "share";  // as the line shows it
  };
  const Case cases[] = {
      {"a file where a folder has to go", false, 3, "path not found"},
      {"a parent without write permission", true, 5, "access denied"},
      {"a file where a folder has to go, a CSI (C2 9B) in its name", false, 3, "path not found",
       "in\xc2\x9b" "2Jthe way", "in\\x9b" "2Jthe way"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) continue;  // root writes anywhere
    TempDir empty, data;
    fs::path dataHome = fs::path(data.path()) / c.leaf;
    if (c.code == 3) {
      std::ofstream(dataHome) << "in the way";
    } else {
      fs::create_directories(dataHome);
      fs::permissions(dataHome, fs::perms::owner_read | fs::perms::owner_exec);
    }
    SessionOptions o;
    o.dir = empty.path();
    o.args = {"/notitle"};
    o.env["XDG_DATA_HOME"] = dataHome.string();
    Session s(o);
    const int status = s.waitExit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    EXPECT_EQ(s.raw(), "Runtime error " + std::to_string(c.code) + ": cannot create " + data.path() +
                           "/" + c.shown + "/sinometer: " + c.reason + "\r\n");
  }
}

// A name in the player's folder that is there as any kind of entry (a link
// that leads nowhere, a folder) is the player's: it is left as it is, as a
// file already there is, and no copy of the question file replaces it.
TEST(GameFolder, ADanglingLinkOrAnyEntryUnderAQuestionFilesNameIsLeftAlone) {
  const StagedInstall install;
  TempDir empty, data;
  const fs::path folder = fs::path(data.path()) / "sinometer";
  fs::create_directories(folder);
  fs::create_symlink(fs::path(data.path()) / "nowhere", folder / "Pur200.tes");
  fs::create_symlink(fs::path(data.path()) / "nowhere", folder / "PUR400.TES");
  fs::create_directory(folder / "Pur500.tes");
  SessionOptions o = install.startIn(empty.path());
  o.env["XDG_DATA_HOME"] = data.path();
  Session s(o);
  ASSERT_TRUE(s.waitForText(2, "WELCOME TO THE")) << s.screenText();
  EXPECT_TRUE(fs::is_symlink(folder / "Pur200.tes"));
  EXPECT_EQ(fs::read_symlink(folder / "Pur200.tes"), fs::path(data.path()) / "nowhere");
  EXPECT_TRUE(fs::is_symlink(folder / "PUR400.TES"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "Pur400.tes"))) << "no copy beside it";
  EXPECT_TRUE(fs::is_directory(folder / "Pur500.tes"));
  EXPECT_FALSE(fs::exists(fs::path(data.path()) / "nowhere")) << "no file made through the link";
  EXPECT_EQ(ReadAll(folder / "Pur1000.tes"), ReadAll(install.questions() / "Pur1000.tes"))
      << "what is missing is still copied";
}

// Files far larger than any question file, or with no end, cost the game no
// memory: their size is looked at before anything is read. The game runs
// with its address space limited to far less than the files hold, and plays:
// a player's copy of another size shows as "File Was Modified", an
// earlier copy stays when the installed file is not this program's, and an
// installed file too large is not copied in.
TEST(GameFolder, HugeOrEndlessQuestionFilesAreNotReadAndTheGamePlays) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#endif
#endif
  constexpr unsigned long long HugeSize = 3ull << 30;  // 3 GB, nearly all holes
  constexpr unsigned long long AddressSpace = 512ull << 20;
  enum class Installed { Own, Huge, EndlessLink };
  struct Case {
    const char* what;
    Installed installed;
    const char* copy;    // the player's Pur200.tes: "earlier", "huge" or "" for none
    const char* status;  // the menu's row of the 200-question test
  };
  const Case cases[] = {
      {"the player's copy of 3 GB", Installed::Own, "huge", "   File Was Modified"},
      {"an earlier copy, the installed file of 3 GB", Installed::Huge, "earlier", "   File Was Modified"},
      {"an earlier copy, the installed file a link to /dev/zero", Installed::EndlessLink, "earlier",
       "   File Was Modified"},
      {"no copy, the installed file of 3 GB", Installed::Huge, "", "    Not On Disk"},
  };
  const fs::path earlier = fs::path(SNM_QUESTIONS_DIR) / ".." / "tests" / "data" / "earlier";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StagedInstall install;
    const fs::path installed = install.questions() / "Pur200.tes";
    if (c.installed != Installed::Own) fs::remove(installed);
    if (c.installed == Installed::Huge) {
      std::ofstream(installed, std::ios::binary).close();
      fs::resize_file(installed, HugeSize);
    }
    if (c.installed == Installed::EndlessLink) fs::create_symlink("/dev/zero", installed);
    TempDir empty, data;
    const fs::path folder = fs::path(data.path()) / "sinometer";
    fs::create_directories(folder);
    const std::string copy = c.copy;
    if (copy == "earlier") fs::copy_file(earlier / "Pur200.tes", folder / "Pur200.tes");
    if (copy == "huge") {
      std::ofstream(folder / "Pur200.tes", std::ios::binary).close();
      fs::resize_file(folder / "Pur200.tes", HugeSize);
    }
    const std::string before = copy == "earlier" ? ReadAll(folder / "Pur200.tes") : "";

    SessionOptions o = install.startIn(empty.path());
    o.env["XDG_DATA_HOME"] = data.path();
    o.addressSpaceLimit = AddressSpace;
    Session s(o);
    if (!s.waitForText(2, "WELCOME TO THE")) {
      ADD_FAILURE() << "no title: " << s.screenText();
      continue;
    }
    s.send(keys::Enter);
    if (!s.waitForText(2, "Please select test to run:")) {
      ADD_FAILURE() << "no menu: " << s.screenText();
      continue;
    }
    EXPECT_EQ(s.rowText(7).substr(38, std::string(c.status).size()), c.status) << s.screenText();
    EXPECT_EQ(s.rowText(6).substr(38, 10), "       Yes") << "the other tests play";
    if (copy == "earlier") {
      EXPECT_EQ(ReadAll(folder / "Pur200.tes"), before);
    }
    if (copy.empty()) {
      EXPECT_FALSE(fs::exists(folder / "Pur200.tes")) << "too large to be copied in";
    }
  }
}

// The program with pipes for its input and output: no terminal at all.
struct Plain {
  int status = -1;
  std::string out, err;
};

Plain RunWithoutTerminal(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  Plain result;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return result;
  const TempDir home;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    close(out[0]);
    close(err[0]);
    UseHome(home.path());
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(SNM_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SNM_BINARY, argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // The outputs are small: the standard output is read to its end first.
  for (auto [fd, text] : {std::pair{out[0], &result.out}, std::pair{err[0], &result.err}}) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  waitpid(pid, &result.status, 0);
  return result;
}

// A HOME that is not an absolute path names no home: like a relative
// XDG_DATA_HOME it is ignored, and the home comes from the password
// database, so nothing is made under the folder the game was started in.
TEST(GameFolder, ARelativeHomeIsIgnoredForTheUsersHomeFromThePasswordDatabase) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->pw_dir[0], '/');
  for (const char* home : {"relhome", "./relhome", "relhome/"}) {
    SCOPED_TRACE(home);
    const Plain help = RunWithoutTerminal({"--help"}, {{"HOME", home}});
    EXPECT_EQ(WEXITSTATUS(help.status), 0);
    EXPECT_NE(help.out.find("This run would use: " +
                            (fs::path(entry->pw_dir) / ".local/share/sinometer").lexically_normal().string() +
                            "\n"),
              std::string::npos)
        << help.out;
  }
}

TEST(ProgramArguments, VersionAndHelpNeedNoTerminal) {
  TempDir data;
  const std::string folder = data.path() + "/sinometer";
  const Plain version = RunWithoutTerminal({"--version"}, {});
  ASSERT_TRUE(WIFEXITED(version.status));
  EXPECT_EQ(WEXITSTATUS(version.status), 0);
  EXPECT_EQ(version.out, std::string("sinometer ") + SNM_VERSION + "\n");
  EXPECT_TRUE(std::regex_match(version.out, std::regex("sinometer [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  EXPECT_EQ(version.err, "");

  const Plain help = RunWithoutTerminal({"--help", "ignored"}, {{"XDG_DATA_HOME", data.path()}});
  ASSERT_TRUE(WIFEXITED(help.status));
  EXPECT_EQ(WEXITSTATUS(help.status), 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("Usage: sinometer [/notitle] [--phones[=ADDRESS:PORT]]\n", 0), 0u) << help.out;
  for (const char* part : {"/notitle", "Pur*.tes", "$XDG_DATA_HOME/sinometer", "Exit status",
                           "3 path not found", "162 any other system error"})
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  EXPECT_NE(help.out.find("This run would use: " + folder + "\n"), std::string::npos) << help.out;
  EXPECT_FALSE(fs::exists(folder)) << "--help makes no folder";
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 79u) << line;
    for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << "byte " << int(c) << " in " << line;
  }
}

// A folder name is shown as text: decoded as UTF-8, its characters stay as
// they are, and no control (C0 or C1) nor any byte of no valid character
// reaches the terminal: each shows escaped.
TEST(ProgramArguments, HelpShowsAFolderNameWithItsControlsEscaped) {
  struct Case {
    const char* what;
    const char* dataHome;
    const char* shown;  // the game folder as the help shows it
  };
  const Case cases[] = {
      {"C0 controls", "/tmp/a\x1b[2Jb\x07", "/tmp/a\\x1b[2Jb\\x07/sinometer"},
      {"a C1 control (CSI, the bytes C2 9B)", "/tmp/c\xc2\x9b" "2Jd", "/tmp/c\\x9b" "2Jd/sinometer"},
      {"DEL", "/tmp/e\x7f", "/tmp/e\\x7f/sinometer"},
      {"a lone byte 9B, no UTF-8", "/tmp/f\x9b" "1m", "/tmp/f\\x9b" "1m/sinometer"},
      {"a character cut off", "/tmp/g\xc5", "/tmp/g\\xc5/sinometer"},
      {"text with accents (\xc5\x9b is s acute)", "/tmp/\xc5\x9bmiech \xc3\xa9t\xc3\xa9",
       "/tmp/\xc5\x9bmiech \xc3\xa9t\xc3\xa9/sinometer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Plain help = RunWithoutTerminal({"--help"}, {{"XDG_DATA_HOME", c.dataHome}});
    EXPECT_EQ(WEXITSTATUS(help.status), 0);
    EXPECT_NE(help.out.find(std::string("This run would use: ") + c.shown + "\n"), std::string::npos)
        << help.out;
    for (size_t i = 0; i < help.out.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(help.out[i]);
      EXPECT_TRUE(b >= 32 || b == '\n') << "byte " << int(b);
      EXPECT_NE(b, 127);
      if (b == 0xC2 && i + 1 < help.out.size()) {
        EXPECT_GE(static_cast<unsigned char>(help.out[i + 1]), 0xA0) << "a C1 control";
      }
    }
  }
}

// Only the two words exactly so: anything else keeps its old meaning, so
// without a terminal the program refuses to start.
TEST(ProgramArguments, OtherArgumentsStillNeedATerminal) {
  for (const char* argument : {"--HELP", "-h", "--version=1", "/notitle", "help"}) {
    SCOPED_TRACE(argument);
    const Plain run = RunWithoutTerminal({argument}, {});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "sinometer: standard input and output must be a terminal\n");
  }
}

}  // namespace
}  // namespace e2e
