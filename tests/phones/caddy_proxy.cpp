#include "caddy_proxy.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "https_proxy.h"

namespace phones {

namespace {

constexpr auto StartTimeout = std::chrono::seconds(10);

}  // namespace

CaddyProxy::CaddyProxy(int gamePort, std::string host, std::string path)
    : host_(std::move(host)), path_(std::move(path)) {
  char folder[] = "/tmp/snm-caddy-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "no folder for caddy";
    return;
  }
  folder_ = folder;
  port_ = FreePort(host_);
  const int plainPort = FreePort(host_);
  std::ofstream conf(folder_ + "/Caddyfile");
  conf << "{\n"
          "\tadmin off\n"
          "\tskip_install_trust\n"
          "\tstorage file_system " << folder_ << "/storage\n"
          "\tauto_https disable_redirects\n"
          "\thttp_port " << plainPort << "\n"
          "\thttps_port " << port_ << "\n"
          "}\n"
          "https://" << host_ << ":" << port_ << " {\n"
          "\tbind " << host_ << "\n"
          "\ttls internal\n"
          "\thandle " << path_ << "* {\n"
          "\t\treverse_proxy 127.0.0.1:" << gamePort << "\n"
          "\t}\n"
          "}\n";
  conf.close();
  const std::string config = folder_ + "/Caddyfile";
  const std::string log = folder_ + "/caddy.log";
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Caddy's own files in the test's folder, none in the user's home.
    setenv("HOME", folder_.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    if (std::FILE* out = std::fopen(log.c_str(), "w")) {
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
    }
    execl(SNM_CADDY, SNM_CADDY, "run", "--config", config.c_str(), "--adapter", "caddyfile",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) {
    error_ = "no caddy process";
    return;
  }
  const auto until = std::chrono::steady_clock::now() + StartTimeout;
  while (!Listens(host_, port_) || !std::filesystem::exists(certificate())) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream in(log);
      std::stringstream all;
      all << in.rdbuf();
      error_ = "caddy stopped: " + all.str();
      return;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error_ = "caddy does not listen";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

CaddyProxy::~CaddyProxy() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string CaddyProxy::url() const { return "https://" + host_ + ":" + std::to_string(port_) + path_; }

std::string CaddyProxy::certificate() const { return folder_ + "/storage/pki/authorities/local/root.crt"; }

}  // namespace phones
