// The program's entry: the game folder is chosen, the terminal is set up,
// the game runs, and the terminal is restored on every way out before a
// message or an exit code.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "console.h"
#include "files.h"
#include "folder.h"
#include "mainloop.h"
#include "players.h"
#include "printable.h"
#include "terminal.h"

#ifdef SNM_PHONES
#include "phone_server.h"
#endif

#ifndef SNM_VERSION
#define SNM_VERSION "0.0.0"
#endif

namespace {

#ifdef SNM_PHONES
constexpr const char* PhonesNote = "";
#else
constexpr const char* PhonesNote = "\n             (Not built into this program.)";
#endif

// --phones or --phones=ADDRESS:PORT, wherever it stands.
bool isPhonesArgument(const std::string& argument) {
  return argument == "--phones" || argument.rfind("--phones=", 0) == 0;
}

// "run-time error: 2 file not found, ..., 162 any other system error."
// in lines of at most HelpColumns, no error's name broken.
constexpr size_t HelpColumns = 80;
std::string runErrorList() {
  std::string text;
  std::string line = "run-time error:";
  for (const snm::RunErrorName& error : snm::RunErrorNames) {
    const bool last = &error == &snm::RunErrorNames[std::size(snm::RunErrorNames) - 1];
    const std::string item = std::to_string(error.number) + " " + error.what + (last ? "." : ",");
    if (line.size() + 1 + item.size() > HelpColumns) {
      text += line + "\n";
      line = item;
    } else {
      line += " " + item;
    }
  }
  return text + line;
}

// --phones-url=URL or --phones-proxy=ADDRESS: the value after the name, or
// nothing when the argument is not that option.
std::optional<std::string> optionValue(const std::string& argument, const std::string& name) {
  if (argument.rfind(name + "=", 0) != 0) return std::nullopt;
  return argument.substr(name.size() + 1);
}

int printHelp() {
  const snm::GameFolder folder = snm::ChooseGameFolder();
  const std::string now = folder.path.empty() ? "none: no home folder is known"
                                              : snm::printableText(folder.path);
  std::printf(
      "Usage: sinometer [/notitle] [--phones[=ADDRESS:PORT]]\n"
      "         [--phones-url=https://HOST[:PORT]/PATH/ [--phones-proxy=ADDRESS]]\n"
      "       sinometer --help | --version\n"
      "\n"
      "The Sinometer: a full-screen party purity test for one to nine players at\n"
      "one keyboard, in a terminal of at least 80 x 25.\n"
      "\n"
      "  /notitle   skip the fire intro (exactly so; any other argument plays it)\n"
      "  --phones   the players may answer on their own phones: the game serves a\n"
      "             keypad page on the local network and shows its address as a\n"
      "             QR code; on the address of the default route, port %d, or\n"
      "             where --phones=ADDRESS:PORT says (port 0: any free one).\n"
      "             No TLS: anyone who can capture the network's traffic can read\n"
      "             the answers.%s\n"
      "  --phones-url  friends elsewhere answer through the host's own https address,\n"
      "             a proxy that passes /PATH/ to the game: the join screen shows\n"
      "             that address; the game then listens on 127.0.0.1:%d unless\n"
      "             --phones= says where.\n"
      "  --phones-proxy  the address the proxy connects from: its X-Forwarded-For\n"
      "             names each phone for the limits per address.\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "Game folder: the current folder when it holds a question file (Pur*.tes,\n"
      "in any letter case); otherwise $XDG_DATA_HOME/sinometer, or\n"
      "~/.local/share/sinometer, created on first use and given the installed\n"
      "question files it lacks. The hall of fame and saved games live there.\n"
      "This run would use: %s\n"
      "\n"
      "Exit status: 0 after the exit screen; 1 when standard input or output is no\n"
      "terminal; 255 for Ctrl-C at the exit screen; otherwise the number of the\n"
      "%s\n",
      snm::DefaultPhonePort, PhonesNote, snm::DefaultPhonePort, now.c_str(), runErrorList().c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int printVersion() {
  std::printf("sinometer %s\n", SNM_VERSION);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace snm;
  // --phones may stand before or after /notitle: the first of the others is
  // the one that may skip the intro.
  bool phones = false;
  std::string phonesAt, phonesUrl, phonesProxy;
  std::string firstArgument;
  bool haveFirst = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (isPhonesArgument(argument)) {
      phones = true;
      phonesAt = argument.size() > 9 ? argument.substr(9) : "";
    } else if (const auto url = optionValue(argument, "--phones-url")) {
      phones = true;
      phonesUrl = *url;
    } else if (const auto proxy = optionValue(argument, "--phones-proxy")) {
      phones = true;
      phonesProxy = *proxy;
    } else if (!haveFirst) {
      firstArgument = argument;
      haveFirst = true;
    }
  }
  if (firstArgument == "--help") return printHelp();
  if (firstArgument == "--version") return printVersion();
  if (!HaveTerminal()) {
    std::fprintf(stderr, "sinometer: standard input and output must be a terminal\n");
    return 1;
  }
  if (!TerminalCanShowScreen()) {
    std::fprintf(stderr, "sinometer: a terminal of type \"dumb\" cannot show the game's screen\n");
    return 1;
  }
  // A write past the process's file size limit (`ulimit -f`) fails with
  // EFBIG, reported as a full disk is, instead of ending the game: the old
  // file is kept and the error line says what happened. From the start, so
  // that the copies of the question files are covered too.
  std::signal(SIGXFSZ, SIG_IGN);
  FirstMenu firstMenu;
#ifndef SNM_PHONES
  if (phones) {
    std::fprintf(stderr, "sinometer: --phones is not built into this program (it needs Boost, nlohmann-json and libqrencode)\n");
    return 1;
  }
#endif
  try {
    EnterGameFolder();
    // Untouched copies of earlier editions' question files give way to the
    // installed ones before the first menu.
    firstMenu.shippedQuestions = InstalledQuestionFolder();
  } catch (const ProgramExit& e) {
    std::fprintf(stderr, "%s\n", printableText(e.message).c_str());
    return e.code;
  }
#ifdef SNM_PHONES
  std::unique_ptr<PhoneServer> server;
  if (phones) {
    std::string error;
    server = PhoneServer::Start(PhoneOptions{phonesAt, phonesUrl, phonesProxy}, error);
    if (!server) {
      std::fprintf(stderr, "%s\n", printableText(error).c_str());
      return 1;
    }
  }
#endif
  int code = 0;
  std::string message;
  {
    // The one console, in use before the terminal's signal handlers can ask
    // it about the break; it outlives the terminal.
    Console console;
    UseConsole(&console);
    TerminalDisplay terminal;
    try {
      terminal.start();
      InstallOutput(&terminal);
      InstallInput(&terminal);
#ifdef SNM_PHONES
      if (server) usePlayersRoom(&server->room(), &terminal);
#endif
      code = runSession(firstArgument, message, firstMenu);
    } catch (const ProgramExit& e) {
      code = e.code;
      message = e.message;
    } catch (const std::exception& e) {
      terminal.restore();
      std::fprintf(stderr, "sinometer: %s\n", e.what());
      throw;
    }
#ifdef SNM_PHONES
    // The server's thread stops before the input it wakes goes.
    usePlayersRoom(nullptr, nullptr);
    server.reset();
#endif
    InstallOutput(nullptr);
    InstallInput(nullptr);
    terminal.restore();
    UseConsole(nullptr);
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", printableText(message).c_str());
  return code;
}
