// The phones' figures, over loopback with the real program in a
// pseudo-terminal (read back through libvterm) and real WebSocket clients:
//   - a tap to its echo on the host's screen, with nine phones joined:
//     median and 90th percentile (target: median within 30 ms);
//   - the game's share of one core with nine phones joined and idle
//     (target: at most 1%);
//   - a key to its echo with 500 idle hostile connections open (target:
//     within 50 ms);
//   - the keypad page and all it loads, in bytes (target: at most 50 KB);
//   - the server thread's share of one core while one client floods it
//     with pings, or with empty continuation frames, reconnecting whenever
//     it is closed (target: at most 5%), and a key's echo meanwhile
//     (target: within 50 ms);
//   - a tap to its echo with one phone through the host's own https
//     address (nginx on loopback with a certificate of its own, as the
//     tests run it) beside the same taps straight to the game (target:
//     median within 30 ms both ways);
//   - the join screen while phones claim and give up seats as fast as the
//     server lets them: the bytes the game writes to the terminal a second
//     (target: at most 8 KB) and the game thread's share of a core (target:
//     at most 5%).
// Printed, not asserted: `make bench` runs it.
//
// Usage: phones_bench [--idle-seconds=S] [--taps=N] [--flood-seconds=S]
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "https_proxy.h"
#include "phone_client.h"
#include "secure_phone.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Session;
using phones::Phone;
using phones::RawConnection;
using phones::RoomAddress;
using phones::json;

constexpr int Players = 9;
constexpr double TapTargetMs = 30;
constexpr double IdleCpuTargetPercent = 1;
constexpr double CrowdEchoTargetMs = 50;
constexpr int CrowdConnections = 500;
constexpr size_t PageTargetBytes = 50 * 1024;
constexpr double FloodCpuTargetPercent = 5;
constexpr double FloodEchoTargetMs = 50;
constexpr double ChurnBytesTargetPerSecond = 8 * 1024;
constexpr double ChurnCpuTargetPercent = 5;
constexpr int ChurnPhones = 4;  // each taking two seats of nine in turn
// Under the server's bound of messages per second per phone.
constexpr int QuestionPaceMs = 120;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// Reads the program's output until the predicate holds, a millisecond at a
// time; false after the time.
bool Until(Session& s, const std::function<bool()>& holds, int timeoutMs = 5000) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!holds()) {
    if (Clock::now() >= end) return false;
    s.pump(1);
  }
  return true;
}

// The CPU time of all the process's threads (the game's and the server's)
// in seconds, from the scheduler's nanosecond counts.
double CpuSecondsOf(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream stat(task.path() / "schedstat");
    long long ns = 0;
    if (stat >> ns) total += static_cast<double>(ns) / 1e9;
  }
  return total;
}

// The CPU time of the thread with that name (the phone server's is
// "snm-phones"), in seconds.
double CpuSecondsOfThread(pid_t pid, const std::string& name) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    std::ifstream stat(task.path() / "schedstat");
    long long ns = 0;
    if (stat >> ns) return static_cast<double>(ns) / 1e9;
  }
  return 0;
}

std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}

// Through the title and the options to the join screen; the address.
RoomAddress ToTheJoinScreen(Session& s, int players) {
  s.waitForText(2, "WELCOME TO THE");
  s.send("\r");
  s.waitForText(2, "Please select test to run:");
  s.send("7");  // the longest test: questions enough for every figure
  s.waitForTextAnywhere("Entered for your answer? (Y/N)");
  s.send("n");
  s.waitForTextAnywhere("How many people");
  s.send(std::to_string(players));
  s.waitForTextAnywhere("customized keys");
  s.send("n");
  s.waitForText(1, "Answer on your own phone");
  return phones::ParseRoomAddress(Trimmed(s.rowText(2))).value_or(RoomAddress{});
}

bool ShowsQuestion(const json& m, int n) {
  return m.value("stage", "") == "question" && m.contains("question") && m["question"].value("number", 0) == n;
}

bool WaitForQuestion(Phone& phone, int n) {
  if (ShowsQuestion(phone.last(), n)) return true;
  return phone.waitFor([&](const json& m) { return ShowsQuestion(m, n); }).has_value();
}

// The answers' row of question q: the first row below "q. " that starts
// with "P1: ".
std::string AnswersRowOf(Session& s, int q) {
  const std::string head = std::to_string(q) + ". ";
  for (int row = 1; row <= 25; ++row) {
    if (s.rowText(row).rfind(head, 0) != 0) continue;
    for (int below = row + 1; below <= 25; ++below)
      if (s.rowText(below).rfind("P1: ", 0) == 0) return s.rowText(below);
  }
  return "";
}

struct Options {
  int idleSeconds = 10;
  int taps = 40;
  int floodSeconds = 5;
};

void Figures(const Options& o) {
  e2e::TempDir dir;
  dir.copyAllQuestionFiles();
  e2e::SessionOptions so = e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"});
  Session s(so);
  const RoomAddress room = ToTheJoinScreen(s, Players);
  if (room.port == 0) {
    std::printf("phones: no join screen\n%s\n", s.screenText().c_str());
    return;
  }

  // The page and all it loads: one file, nothing fetched from it.
  const std::string page = phones::Exchange(room.port, "GET " + room.path + " HTTP/1.1\r\nHost: " + room.host + ":" + std::to_string(room.port) + "\r\n\r\n");
  const size_t body = page.size() - page.find("\r\n\r\n") - 4;
  const bool loadsMore = page.find(" src=") != std::string::npos || page.find("<link") != std::string::npos;
  std::printf("keypad page: %zu bytes, %s (target: at most %zu): %s\n", body,
              loadsMore ? "loads more" : "loads nothing else", PageTargetBytes,
              body <= PageTargetBytes && !loadsMore ? "met" : "NOT MET");

  std::vector<std::unique_ptr<Phone>> phones;
  for (int p = 1; p <= Players; ++p) {
    phones.push_back(std::make_unique<Phone>());
    phones.back()->connect(room);
    phones.back()->send(json{{"claim", p}});
    phones.back()->waitFor([&](const json& m) { return m.value("you", 0) == p; });
  }
  s.send(" ");

  // Taps: player 1's tap while the game waits for it, to its echo; the
  // other eight answer ahead, untimed.
  std::vector<double> taps;
  int q = 1;
  for (; q <= o.taps; ++q) {
    const auto due = Clock::now() + std::chrono::milliseconds(QuestionPaceMs);
    if (!WaitForQuestion(*phones[0], q)) break;
    if (!Until(s, [&] { return s.rowText(s.cursorRow()).rfind("P1: ", 0) == 0 && s.cursorColumn() == 5; })) break;
    const auto tapped = Clock::now();
    phones[0]->send(json{{"answer", "yes"}, {"question", q}});
    if (!Until(s, [&] { return s.rowText(s.cursorRow()).rfind("P1: Y", 0) == 0; })) break;
    taps.push_back(MsBetween(tapped, Clock::now()));
    for (int p = 2; p <= Players; ++p) phones[static_cast<size_t>(p - 1)]->send(json{{"answer", "no"}, {"question", q}});
    std::this_thread::sleep_until(due);
  }
  const double tapMedian = Percentile(taps, 0.5);
  std::printf("tap to echo, nine phones joined: median %.2f ms, 90th percentile %.2f ms over %zu taps "
              "(target: median within %.0f ms): %s\n",
              tapMedian, Percentile(taps, 0.9), taps.size(), TapTargetMs,
              !taps.empty() && tapMedian <= TapTargetMs ? "met" : "NOT MET");

  // Idle: nine phones joined, the game waiting for question q's answers.
  WaitForQuestion(*phones[0], q);
  s.pump(300);
  const double before = CpuSecondsOf(s.pid());
  const auto start = Clock::now();
  s.pump(o.idleSeconds * 1000);
  const double percent = 100.0 * (CpuSecondsOf(s.pid()) - before) / (MsBetween(start, Clock::now()) / 1000.0);
  std::printf("game's share of one core, nine phones joined and idle for %d s: %.2f%% (target: at most %.0f%%): %s\n",
              o.idleSeconds, percent, IdleCpuTargetPercent, percent <= IdleCpuTargetPercent ? "met" : "NOT MET");
  s.send("\x1b");
  s.waitForTextAnywhere("Test aborted!");
}

// A key's echo with hundreds of idle hostile connections open: one player
// at the keys.
void CrowdFigures(const Options& o) {
  e2e::TempDir dir;
  dir.copyAllQuestionFiles();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"}));
  const RoomAddress room = ToTheJoinScreen(s, 2);
  if (room.port == 0) return;
  s.send(" ");
  std::vector<std::unique_ptr<RawConnection>> crowd;
  // From a hundred addresses: within the bound on new connections from each.
  for (int i = 0; i < CrowdConnections; ++i)
    crowd.push_back(std::make_unique<RawConnection>(room.port, phones::AttackerAddress(i % 100)));
  std::vector<double> echoes;
  for (int q = 1; q <= o.taps; ++q) {
    if (!Until(s, [&] {
          const std::string row = AnswersRowOf(s, q);
          return row.rfind("P1: ", 0) == 0 && s.cursorColumn() == 5 && s.rowText(s.cursorRow()).rfind("P1: ", 0) == 0;
        }))
      break;
    const auto pressed = Clock::now();
    s.send("y");
    if (!Until(s, [&] { return AnswersRowOf(s, q).rfind("P1: Y", 0) == 0; })) break;
    echoes.push_back(MsBetween(pressed, Clock::now()));
    s.send("n");
  }
  const double worst = echoes.empty() ? 0 : *std::max_element(echoes.begin(), echoes.end());
  std::printf("key to echo, %d idle hostile connections open: median %.2f ms, worst %.2f ms over %zu keys "
              "(target: within %.0f ms): %s\n",
              CrowdConnections, Percentile(echoes, 0.5), worst, echoes.size(), CrowdEchoTargetMs,
              !echoes.empty() && worst <= CrowdEchoTargetMs ? "met" : "NOT MET");
  s.send("\x1b");
  s.waitForTextAnywhere("Test aborted!");
}

// One client from one address flooding the server with a frame as fast as
// it can write, reconnecting whenever it is closed; the server thread's
// share of a core and a key's echo meanwhile, one player at the keys.
void FloodFigures(const Options& o, const char* what, const std::string& start, const std::string& frame) {
  e2e::TempDir dir;
  dir.copyAllQuestionFiles();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"}));
  const RoomAddress room = ToTheJoinScreen(s, 2);
  if (room.port == 0) return;
  s.send(" ");
  std::string burst;
  while (burst.size() < 16384) burst += frame;
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::thread flood([&] {
    while (!stop) {
      Phone p(phones::AttackerAddress(0));
      if (!p.connect(room, room.path + "ws", room.origin(), 1000)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      ++connections;
      if (!start.empty()) p.sendRaw(start);
      while (!stop && p.sendRaw(burst)) {
      }
    }
  });
  s.pump(300);
  const double before = CpuSecondsOfThread(s.pid(), "snm-phones");
  const auto began = Clock::now();
  std::vector<double> echoes;
  for (int q = 1; Clock::now() - began < std::chrono::seconds(o.floodSeconds); ++q) {
    if (!Until(s, [&] {
          return AnswersRowOf(s, q).rfind("P1: ", 0) == 0 && s.cursorColumn() == 5 &&
                 s.rowText(s.cursorRow()).rfind("P1: ", 0) == 0;
        }))
      break;
    const auto pressed = Clock::now();
    s.send("y");
    if (!Until(s, [&] { return AnswersRowOf(s, q).rfind("P1: Y", 0) == 0; })) break;
    echoes.push_back(MsBetween(pressed, Clock::now()));
    s.send("n");
    s.pump(50);
  }
  const double seconds = MsBetween(began, Clock::now()) / 1000.0;
  const double percent = 100.0 * (CpuSecondsOfThread(s.pid(), "snm-phones") - before) / seconds;
  stop = true;
  flood.join();
  const double worst = echoes.empty() ? 0 : *std::max_element(echoes.begin(), echoes.end());
  std::printf("server thread's share of one core, one client flooding %s for %.0f s (%d connections): %.2f%% "
              "(target: at most %.0f%%): %s\n",
              what, seconds, connections.load(), percent, FloodCpuTargetPercent,
              percent <= FloodCpuTargetPercent ? "met" : "NOT MET");
  std::printf("key to echo meanwhile: median %.2f ms, worst %.2f ms over %zu keys (target: within %.0f ms): %s\n",
              Percentile(echoes, 0.5), worst, echoes.size(), FloodEchoTargetMs,
              !echoes.empty() && worst <= FloodEchoTargetMs ? "met" : "NOT MET");
  s.send("\x1b");
  s.waitForTextAnywhere("Test aborted!");
}

// Phones from several addresses, each taking two seats in turn (claiming
// one gives up the other) at the pace the server allows, while the join
// screen shows the rows.
void ChurnFigures(const Options& o) {
  e2e::TempDir dir;
  dir.copyAllQuestionFiles();
  Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"}));
  const RoomAddress room = ToTheJoinScreen(s, Players);
  if (room.port == 0) return;
  std::atomic<bool> stop{false};
  std::atomic<long> claims{0};
  std::vector<std::thread> churn;
  for (int i = 0; i < ChurnPhones; ++i)
    churn.emplace_back([&, i] {
      Phone p(phones::AttackerAddress(i));
      if (!p.connect(room)) return;
      for (int n = 0; !stop; ++n) {
        p.send(json{{"claim", 2 * i + 1 + n % 2}});
        ++claims;
        std::this_thread::sleep_for(std::chrono::milliseconds(QuestionPaceMs));
      }
    });
  s.pump(500);
  const size_t bytesBefore = s.raw().size();
  const double before = CpuSecondsOfThread(s.pid(), "sinometer");
  const auto began = Clock::now();
  s.pump(o.floodSeconds * 1000);
  const double seconds = MsBetween(began, Clock::now()) / 1000.0;
  const double bytes = static_cast<double>(s.raw().size() - bytesBefore) / seconds;
  const double percent = 100.0 * (CpuSecondsOfThread(s.pid(), "sinometer") - before) / seconds;
  stop = true;
  for (std::thread& t : churn) t.join();
  std::printf("join screen, %d phones taking seats in turn (%.0f claims a second): %.0f bytes a second to the "
              "terminal (target: at most %.0f), the game thread %.2f%% of a core (target: at most %.0f%%): %s\n",
              ChurnPhones, static_cast<double>(claims.load()) / seconds, bytes, ChurnBytesTargetPerSecond, percent,
              ChurnCpuTargetPercent,
              bytes <= ChurnBytesTargetPerSecond && percent <= ChurnCpuTargetPercent ? "met" : "NOT MET");
  s.send(" ");
}

// Player 1's taps while the game waits for them, to their echo; player 2
// answers at the keys. The phone holds player 1.
template <class AnyPhone>
std::vector<double> TapsOf(Session& s, AnyPhone& phone, int taps) {
  std::vector<double> times;
  for (int q = 1; q <= taps; ++q) {
    const auto due = Clock::now() + std::chrono::milliseconds(QuestionPaceMs);
    if (!ShowsQuestion(phone.last(), q) && !phone.waitFor([q](const json& m) { return ShowsQuestion(m, q); })) break;
    if (!Until(s, [&] { return s.rowText(s.cursorRow()).rfind("P1: ", 0) == 0 && s.cursorColumn() == 5; })) break;
    const auto tapped = Clock::now();
    phone.send(json{{"answer", "yes"}, {"question", q}});
    if (!Until(s, [&] { return s.rowText(s.cursorRow()).rfind("P1: Y", 0) == 0; })) break;
    times.push_back(MsBetween(tapped, Clock::now()));
    s.send("n");
    std::this_thread::sleep_until(due);
  }
  return times;
}

template <class AnyPhone>
bool Claims(AnyPhone& phone) {
  phone.send(json{{"claim", 1}});
  return phone.waitFor([](const json& m) { return m.value("you", 0) == 1; }).has_value();
}

void ProxiedTapFigures(const Options& o) {
  std::vector<double> straight, proxied;
  {
    e2e::TempDir dir;
    dir.copyAllQuestionFiles();
    Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:0"}));
    const RoomAddress room = ToTheJoinScreen(s, 2);
    Phone phone;
    if (room.port != 0 && phone.connect(room) && Claims(phone)) {
      s.send(" ");
      straight = TapsOf(s, phone, o.taps);
    }
    s.send("\x1b");
    s.waitForTextAnywhere("Test aborted!");
  }
  {
    e2e::TempDir dir;
    dir.copyAllQuestionFiles();
    const int gamePort = phones::FreePort("127.0.0.1");
    phones::HttpsProxyOptions where;
    where.gamePort = gamePort;
    phones::HttpsProxy proxy(where);
    if (!proxy.ok()) {
      std::printf("tap through the proxy: nginx did not start: %s\n", proxy.error().c_str());
      return;
    }
    Session s(e2e::InFolder(dir, {"/notitle", "--phones=127.0.0.1:" + std::to_string(gamePort),
                                  "--phones-url=" + proxy.url(), "--phones-proxy=127.0.0.3"}));
    ToTheJoinScreen(s, 2);
    const std::optional<phones::SecureAddress> at = phones::ParseSecureAddress(Trimmed(s.rowText(2)));
    phones::SecurePhone phone(proxy.certificate());
    if (at && phone.connect(*at) && Claims(phone)) {
      s.send(" ");
      proxied = TapsOf(s, phone, o.taps);
    }
    s.send("\x1b");
    s.waitForTextAnywhere("Test aborted!");
  }
  const double straightMedian = Percentile(straight, 0.5), proxiedMedian = Percentile(proxied, 0.5);
  std::printf("tap to echo, one phone: straight to the game median %.2f ms, 90th percentile %.2f ms; "
              "through nginx over TLS median %.2f ms, 90th percentile %.2f ms, over %zu and %zu taps "
              "(target: median within %.0f ms both ways): %s\n",
              straightMedian, Percentile(straight, 0.9), proxiedMedian, Percentile(proxied, 0.9), straight.size(),
              proxied.size(), TapTargetMs,
              !straight.empty() && !proxied.empty() && straightMedian <= TapTargetMs && proxiedMedian <= TapTargetMs
                  ? "met"
                  : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--idle-seconds=", 0) == 0) o.idleSeconds = std::atoi(a.c_str() + 15);
    if (a.rfind("--taps=", 0) == 0) o.taps = std::atoi(a.c_str() + 7);
    if (a.rfind("--flood-seconds=", 0) == 0) o.floodSeconds = std::atoi(a.c_str() + 16);
  }
  Figures(o);
  ProxiedTapFigures(o);
  CrowdFigures(o);
  FloodFigures(o, "pings", "", phones::ClientFrame(9, ""));
  FloodFigures(o, "empty continuation frames", phones::ClientFrame(1, "{", false), phones::ClientFrame(0, "", false));
  ChurnFigures(o);
  return 0;
}
