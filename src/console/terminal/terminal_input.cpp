// The wait for the terminal's input over poll on standard input and the
// signal handlers' wake pipe.
#include "terminal_input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "program_exit.h"
#include "terminal_mode.h"

namespace snm {

namespace {

// Milliseconds for poll until the time, rounded up so that a wait never
// ends just short of it; -1 for no time limit.
int PollTimeout(TerminalInput::Clock::time_point until) {
  if (until == TerminalInput::Forever) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - TerminalInput::Clock::now()).count();
  if (left <= 0) return 0;
  constexpr long long Longest = 24LL * 3600 * 1000;  // poll takes an int; wake at least daily
  return static_cast<int>(std::min<long long>((left + 999) / 1000, Longest));
}

// The decoder's times: milliseconds on the steady clock.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(TerminalInput::Clock::now().time_since_epoch()).count();
}

}  // namespace

void TerminalGone() {
  AbandonTerminal();
  throw ProgramExit{1, ""};
}

TerminalInput::Clock::time_point TerminalInput::settleTime() const {
  return Clock::time_point(std::chrono::milliseconds(decoder_.settleAtMs()));
}

TerminalInput::TerminalInput() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TerminalInput::~TerminalInput() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void TerminalInput::wake() {
  if (wakeFd_ < 0) return;
  const uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

InputWait TerminalInput::waitUntil(Clock::time_point deadline, std::deque<Key>& queue) {
  InputWait result;
  for (;;) {
    Clock::time_point until = deadline;
    if (decoder_.holding()) until = std::min(until, settleTime());
    // The signals' wake pipe may be missing; the other thread's wake then
    // takes its place in the list.
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {}, {}};
    nfds_t count = 1;
    if (WakeFd() >= 0) fds[count++] = pollfd{WakeFd(), POLLIN, 0};
    pollfd* woke = nullptr;
    if (wakeFd_ >= 0) {
      fds[count] = pollfd{wakeFd_, POLLIN, 0};
      woke = &fds[count++];
    }
    const int ready = poll(fds, count, PollTimeout(until));
    if (ready > 0 && woke && (woke->revents & POLLIN)) {
      uint64_t value = 0;
      while (::read(wakeFd_, &value, sizeof value) < 0 && errno == EINTR) {
      }
      result.woken = true;
    }
    const bool signalled = ready < 0 && errno == EINTR;  // a handler ran; its note may need a look
    if (ready > 0 && WakeFd() >= 0 && (fds[1].revents & POLLIN)) {
      DrainWake();
      result.noted = true;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) read(queue, result);
    if (decoder_.holding() && NowMs() >= decoder_.settleAtMs()) result.keys += decoder_.expire(queue);
    if (signalled) result.noted = true;
    if (result.keys > 0 || result.answered || result.noted || result.woken) return result;
    if (deadline != Forever && Clock::now() >= deadline) return result;
  }
}

void TerminalInput::read(std::deque<Key>& queue, InputWait& result) {
  const ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
  if (n == 0) TerminalGone();
  if (n < 0 && errno != EINTR && errno != EAGAIN) TerminalGone();  // EIO after a hangup
  if (n <= 0) return;
  result.keys += decoder_.feed(buffer_, static_cast<size_t>(n), queue, NowMs());
  const int shape = decoder_.takeReportedCursorShape();
  if (shape != NoCursorShape) NoteReportedCursorShape(shape);
  for (int answers = decoder_.takeStatusAnswers(); answers > 0; --answers) {
    TerminalStatus().noteAnswered();
    result.answered = true;
  }
}

}  // namespace snm
