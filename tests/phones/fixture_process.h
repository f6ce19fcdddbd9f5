// The phone tests' own servers (nginx, Caddy, sshd and ssh) as processes:
// started with the test's process as their parent's death signal, waited
// for until they listen, and stopped, each wait bounded.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace phones {

// A port free on the address now (the system's choice), for a program that
// must be told its port before it starts.
int FreePort(const std::string& host);

// Whether something accepts connections at the IPv4 address and port.
bool Listens(const std::string& host, int port);

// The program (args[0], a full path) with its arguments in a process of its
// own, killed when the test's process goes, with these variables set; its
// output into the log unless that is empty. -1 when there is no process.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log,
            const std::vector<std::pair<std::string, std::string>>& environment = {});

// Waits until the process listens at the address and ready() (when given)
// holds, for 10 s at most: "" then, else "stopped" (the process gone and
// reaped, pid -1) or "does not listen".
std::string AwaitListening(pid_t& pid, const std::string& host, int port, const std::function<bool()>& ready = {});

// SIGTERM, and SIGKILL after 5 s; pid -1 after.
void Stop(pid_t& pid);

// The whole file, "" when there is none.
std::string FileText(const std::string& path);

}  // namespace phones
