// Shared by the reliability tests: folders of their own, the driver run as a
// separate process with a time limit, and the file fixtures.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace snm::reliability {

// The driver built beside these tests, and the tools the tests call.
std::string DriverPath();
std::string StracePath();   // "" when not installed
std::string SetprivPath();  // "" when not installed

bool RunningAsRoot();

// A fresh folder under the system's temporary folder, removed (with what is
// mounted on it unmounted first) when the scope ends. The current directory
// is not changed: every process the tests start is started in its folder.
// A trace beside it, at path() + ".log", goes with it.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  // Mounts a tmpfs of that many bytes here (root only); false when the
  // system refuses, and the caller skips.
  bool mountTmpfs(size_t bytes);
  // Makes the mounted tmpfs read-only.
  bool remountReadOnly();

 private:
  std::string path_;
  bool mounted_ = false;
};

struct Outcome {
  int exitCode = -1;      // when it exited
  int signal = 0;         // when a signal ended it
  bool timedOut = false;  // killed at the time limit
  std::string out;        // standard output
  std::string err;        // standard error
  // "exit 5", "signal 11", "timed out"
  std::string describe() const;
};

struct Process {
  pid_t pid = -1;
  int stdinFd = -1;  // write end of its standard input, when kept open
  std::string outFile, errFile;
};

// Starts argv[0] with the arguments in folder `dir`; its standard output and
// error go to files beside the folder. With holdInput its standard input is
// a pipe kept open until CloseInput, otherwise /dev/null.
Process Start(const std::vector<std::string>& argv, const std::string& dir, bool holdInput = false);
void CloseInput(Process& p);
// Waits at most timeoutMs, then kills it.
Outcome Finish(Process& p, int timeoutMs);
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                   int timeoutMs = 10000);

// The driver with its steps, in `dir`.
Outcome RunDriver(const std::vector<std::string>& steps, const std::string& dir,
                  int timeoutMs = 10000);
// The same as user and group 65534 with no other groups, through setpriv;
// `driver` must be a copy that user may run.
Outcome RunDriverAsNobody(const std::string& driver, const std::vector<std::string>& steps,
                          const std::string& dir, int timeoutMs = 10000);

// The bytes of an ordinary file; "" for anything else or nothing.
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// Names in the folder, sorted.
std::vector<std::string> NamesIn(const std::string& dir);

// A question file of the 200-question test with exactly `size` bytes:
// sections of 100 questions, lines ended by CR LF.
std::string QuestionFileOfSize(size_t size);

constexpr int NobodyId = 65534;

// One system call of a step traced by strace: its name, which call of that
// name it is since the program started, as strace counts them for
// injection, and its line in the trace.
struct Call {
  std::string name;
  int nth;
  std::string line;
};

// The calls between the driver's two marks around its step.
std::vector<Call> StepCalls(const std::string& log);

// strace with the driver and its step, tracing into log, with the options
// given (an injection). A sanitizer's leak check cannot run under a tracer,
// so it is switched off for the traced driver alone.
std::vector<std::string> Traced(const std::string& log, const std::vector<std::string>& options,
                                const std::string& step);

}  // namespace snm::reliability
