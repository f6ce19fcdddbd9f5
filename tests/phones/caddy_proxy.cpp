/*
 * Runs a caddy process in front of the game for as long as the object lives. The constructor makes
 * a private folder, writes a Caddyfile there, spawns caddy and waits for it; a failed step leaves
 * its message in error_. The destructor stops the process and deletes the folder.
 */
#include "caddy_proxy.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixture_process.h"

namespace phones {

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
  const std::string log = folder_ + "/caddy.log";
  // Caddy's own files in the test's folder, none in the user's home.
  pid_ = Spawn({SNM_CADDY, "run", "--config", folder_ + "/Caddyfile", "--adapter", "caddyfile"}, log,
               {{"HOME", folder_}, {"XDG_DATA_HOME", folder_ + "/data"}, {"XDG_CONFIG_HOME", folder_ + "/config"}});
  if (pid_ < 0) {
    error_ = "no caddy process";
    return;
  }
  // An open port alone is not enough: a caller may read certificate() right after, so the wait
  // also needs that file to exist.
  const std::string why =
      AwaitListening(pid_, host_, port_, [this] { return std::filesystem::exists(certificate()); });
  if (!why.empty()) error_ = "caddy " + why + ": " + FileText(log);
}

CaddyProxy::~CaddyProxy() {
  // Stopped first, so that caddy writes nothing into the folder during its removal.
  Stop(pid_);
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string CaddyProxy::url() const { return "https://" + host_ + ":" + std::to_string(port_) + path_; }

std::string CaddyProxy::certificate() const { return folder_ + "/storage/pki/authorities/local/root.crt"; }

}  // namespace phones
