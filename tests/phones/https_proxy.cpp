#include "https_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace phones {

namespace {

constexpr const char* Nginx = SNM_NGINX;
constexpr auto StartTimeout = std::chrono::seconds(10);

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) return "";
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

sockaddr_in AddressOf(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  return a;
}

}  // namespace

bool Listens(const std::string& host, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const sockaddr_in to = AddressOf(host, port);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return connected;
}

int FreePort(const std::string& host) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a = AddressOf(host, 0);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

HttpsProxy::HttpsProxy(HttpsProxyOptions options) : options_(std::move(options)) {
  char folder[] = "/tmp/snm-https-proxy-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "no folder for nginx";
    return;
  }
  folder_ = folder;
  certificate_ = folder_ + "/cert.pem";
  const std::string key = folder_ + "/key.pem";
  // A certificate of the proxy's own address, for a day.
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
                           "'/CN=" + options_.host + "' -addext 'subjectAltName=IP:" + options_.host + "' -keyout '" +
                           key + "' -out '" + certificate_ + "' 2>/dev/null && echo made";
  if (Output(make) != "made") {
    error_ = "openssl made no certificate";
    return;
  }
  spkiHash_ = Output("openssl x509 -in '" + certificate_ +
                     "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64");
  port_ = FreePort(options_.host);
  if (spkiHash_.empty() || port_ == 0) {
    error_ = "no key hash or no free port";
    return;
  }
  std::filesystem::create_directories(folder_ + "/temp");
  std::ofstream conf(folder_ + "/nginx.conf");
  conf << "daemon off;\n"
          "master_process off;\n"
          "worker_processes 1;\n"
          "error_log " << folder_ << "/error.log warn;\n"
          "pid " << folder_ << "/nginx.pid;\n"
          "events { worker_connections 512; }\n"
          "http {\n"
          "  access_log off;\n"
          "  client_body_temp_path " << folder_ << "/temp/body;\n"
          "  proxy_temp_path " << folder_ << "/temp/proxy;\n"
          "  fastcgi_temp_path " << folder_ << "/temp/fastcgi;\n"
          "  uwsgi_temp_path " << folder_ << "/temp/uwsgi;\n"
          "  scgi_temp_path " << folder_ << "/temp/scgi;\n"

          "  server {\n"
          "    listen " << options_.host << ":" << port_ << " ssl;\n"
          "    ssl_certificate " << certificate_ << ";\n"
          "    ssl_certificate_key " << key << ";\n"
          "    location " << options_.path << " {\n"
          "      proxy_pass http://" << options_.gameHost << ":" << options_.gamePort << ";\n"
          "      proxy_bind " << options_.bind << ";\n"
          "      proxy_http_version 1.1;\n"
          "      proxy_set_header Host $host;\n"
          "      proxy_set_header Upgrade $http_upgrade;\n"
          "      proxy_set_header Connection \"upgrade\";\n"
          "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
          "      proxy_read_timeout " << options_.readTimeoutSeconds << "s;\n"
          "    }\n"
          "  }\n"
          "}\n";
  conf.close();
  start();
}

void HttpsProxy::start() {
  const std::string prefix = folder_ + "/";
  const std::string config = folder_ + "/nginx.conf";
  pid_ = fork();
  if (pid_ == 0) {
    // One process (no master): it goes when the test's process goes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const std::string log = folder_ + "/error.log";
    execl(Nginx, Nginx, "-p", prefix.c_str(), "-e", log.c_str(), "-c", config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) {
    error_ = "no nginx process";
    return;
  }
  const auto until = std::chrono::steady_clock::now() + StartTimeout;
  while (!Listens(options_.host, port_)) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "nginx stopped: " + log();
      return;
    }
    if (std::chrono::steady_clock::now() >= until) {
      error_ = "nginx does not listen: " + log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void HttpsProxy::stop() {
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
    pid_ = -1;
  }
}

void HttpsProxy::restart() {
  stop();
  error_.clear();
  start();
}

HttpsProxy::~HttpsProxy() {
  stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string HttpsProxy::origin() const { return "https://" + options_.host + ":" + std::to_string(port_); }

std::string HttpsProxy::url() const { return origin() + options_.path; }

std::string HttpsProxy::log() const {
  std::ifstream in(folder_ + "/error.log");
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace phones
