#include "phone_setup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "terminal_colors.h"

namespace snm {

namespace {

// An IPv6 address as a browser writes it in an origin: lowercase hex
// without leading zeros, the longest run of two or more zero groups (the
// first of equals) as "::", and no dotted IPv4 tail.
std::string BrowserIpv6Text(const in6_addr& a) {
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(a.s6_addr[2 * i] << 8 | a.s6_addr[2 * i + 1]);
  int runStart = -1, runLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    if (j - i > runLength && j - i >= 2) {
      runStart = i;
      runLength = j - i;
    }
    i = j;
  }
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      text += "::";
      i += runLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    char hex[5];
    std::snprintf(hex, sizeof hex, "%x", groups[i]);
    text += hex;
  }
  return text;
}

// The interface of the default route (destination 0) in the kernel's IPv4
// routing table.
std::string DefaultRouteInterface() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags;
    if (!(fields >> name >> destination >> gateway >> flags)) continue;
    if (destination == "00000000") return name;
  }
  return "";
}

}  // namespace

bool ParsePhoneListen(const std::string& addressAndPort, PhoneListen& out, std::string& error) {
  if (addressAndPort.empty()) {
    out.host = DefaultRouteAddress();
    out.port = DefaultPhonePort;
    if (out.host.empty()) {
      error = "sinometer: no network with a default route for the phones; give --phones=ADDRESS:PORT";
      return false;
    }
    return true;
  }
  const size_t colon = addressAndPort.rfind(':');
  if (colon == std::string::npos || colon + 1 >= addressAndPort.size()) {
    error = "sinometer: --phones=ADDRESS:PORT wants an address and a port, as in --phones=192.168.1.20:8437";
    return false;
  }
  std::string host = addressAndPort.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = addressAndPort.substr(colon + 1);
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(portText.c_str(), &end, 10);
  const std::string canonical = CanonicalHost(host);
  if (portText.empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535 || canonical.empty()) {
    error = "sinometer: --phones=ADDRESS:PORT wants an address and a port, as in --phones=192.168.1.20:8437";
    return false;
  }
  out.host = canonical;
  out.port = static_cast<uint16_t>(port);
  return true;
}

std::string CanonicalHost(const std::string& host) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &v4, text, sizeof text) ? text : "";
  }
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return BrowserIpv6Text(v6);
  return "";
}

std::string ListenError(const std::string& host, uint16_t port, int error) {
  const std::string where = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (error == EADDRINUSE && port == 0)
    return "sinometer: no free port for the phones on " + where + "; choose one with --phones=" + where + ":PORT";
  if (error == EADDRINUSE)
    return "sinometer: port " + std::to_string(port) + " is busy; choose another with --phones=" + where + ":PORT";
  return "sinometer: cannot listen for the phones on " + where + ":" + std::to_string(port) + ": " +
         std::strerror(error);
}

std::string DefaultRouteAddress() {
  const std::string name = DefaultRouteInterface();
  if (name.empty()) return "";
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || name != a->ifa_name) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
      found = text;
      break;
    }
  }
  freeifaddrs(list);
  return found;
}

std::string RandomToken(int bytes) {
  std::vector<unsigned char> random(static_cast<size_t>(bytes));
  size_t got = 0;
  while (got < random.size()) {
    const ssize_t n = getrandom(random.data() + got, random.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();  // no randomness: no room may open without its secret
    got += static_cast<size_t>(n);
  }
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  unsigned bits = 0;
  int count = 0;
  for (unsigned char b : random) {
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text.push_back(Alphabet[(bits >> count) & 63]);
    }
  }
  if (count > 0) text.push_back(Alphabet[(bits << (6 - count)) & 63]);
  return text;
}

std::string OriginOf(const std::string& host, uint16_t port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

PhoneCode EncodePhoneCode(const std::string& text) {
  PhoneCode code;
  QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_L);
  if (!qr) return code;
  code.size = qr->width;
  code.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = qr->data[i] & 1;
  QRcode_free(qr);
  return code;
}

std::string KeypadPageOf(const std::string& page) {
  std::string palette = "[";
  for (int c = 0; c < 16; ++c) {
    char color[10];
    std::snprintf(color, sizeof color, "\"#%02x%02x%02x\"", PcColorRgb[c][0], PcColorRgb[c][1],
                  PcColorRgb[c][2]);
    palette += (c ? ", " : "") + std::string(color);
  }
  palette += "]";
  std::string out = page;
  const std::string marker = "PC_PALETTE";
  const size_t at = out.find(marker);
  if (at != std::string::npos) out.replace(at, marker.size(), palette);
  return out;
}

}  // namespace snm
