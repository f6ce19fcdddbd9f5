/*
 * Puts an nginx with TLS in front of the game. The constructor prepares what lasts: folder,
 * certificate, key hash, port and configuration. start() only launches nginx on them, so restart()
 * comes back at the same url() with the same certificate. A failed step leaves its message in
 * error_ and ends the setup.
 */
#include "https_proxy.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace phones {

namespace {

constexpr const char* Nginx = SNM_NGINX;

// The command's standard output without trailing line ends, so "made\n" compares equal to "made".
// A nonzero exit status gives "" whatever was printed, as does a failed popen.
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

}  // namespace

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
  // The echo runs only after openssl succeeds, so this word stands for its success.
  if (Output(make) != "made") {
    error_ = "openssl made no certificate";
    return;
  }
  // The SHA-256 of the public key in DER form, as base64: 32 bytes become 44 characters.
  spkiHash_ = Output("openssl x509 -in '" + certificate_ +
                     "' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64");
  port_ = FreePort(options_.host);
  if (spkiHash_.empty() || port_ == 0) {
    error_ = "no key hash or no free port";
    return;
  }
  // nginx creates the last folder of each temp path, such as temp/body, but not its parent.
  std::filesystem::create_directories(folder_ + "/temp");
  std::ofstream conf(folder_ + "/nginx.conf");
  // "daemon off" keeps nginx in the spawned process; if it forked away, that pid would exit and
  // AwaitListening would report "stopped". proxy_pass has no path after the port, so the request's
  // path reaches the game unchanged.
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
  // One process (no master): it goes when the test's process goes.
  pid_ = Spawn({Nginx, "-p", folder_ + "/", "-e", folder_ + "/error.log", "-c", folder_ + "/nginx.conf"}, "");
  if (pid_ < 0) {
    error_ = "no nginx process";
    return;
  }
  const std::string why = AwaitListening(pid_, options_.host, port_);
  if (!why.empty()) error_ = "nginx " + why + ": " + log();
}

void HttpsProxy::stop() {
  Stop(pid_);
}

void HttpsProxy::restart() {
  stop();
  // start() sets error_ only on failure, so an old message would outlive a successful restart.
  error_.clear();
  start();
}

HttpsProxy::~HttpsProxy() {
  stop();
  if (!folder_.empty()) {
    // With an error_code a failed removal is not thrown, which in a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string HttpsProxy::origin() const { return "https://" + options_.host + ":" + std::to_string(port_); }

std::string HttpsProxy::url() const { return origin() + options_.path; }

std::string HttpsProxy::log() const {
  return FileText(folder_ + "/error.log");
}

}  // namespace phones
