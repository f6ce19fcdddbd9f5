/*
 * Checks the phone options given on the command line and turns them into the addresses, origins
 * and secret the phone server works with, along with the one-line errors, the QR code and the
 * finished keypad page. The parsers return false with a message when the text is refused.
 * Addresses are compared as plain text elsewhere, so each parser first rewrites them into one
 * fixed spelling: CanonicalHost gives the browser's form for origins, AddressText the system's
 * form for connection addresses. ClientAddress and NamesPublicHost rely on that and expect values
 * that ParseProxyAddress and ParsePublicAddress have produced. Nothing is kept between calls.
 */
#include "phone_setup.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <sys/random.h>

#include <cctype>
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
  // The address bytes are in network order, so the first of each pair is the high half: 0x20, 0x01
  // give 0x2001.
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(a.s6_addr[2 * i] << 8 | a.s6_addr[2 * i + 1]);
  int runStart = -1, runLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // Strictly longer keeps the first of equal runs, and a lone zero group stays "0". In
    // 2001:db8:0:1:0:0:0:1 the run at group 2 is too short and the one at group 4 has three,
    // giving "2001:db8:0:1::1".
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
      // One less than the run, because the loop's own ++i steps over the last zero group.
      i += runLength - 1;
      continue;
    }
    // No separator at the start or after "::", which already ends in a colon.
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
    // The table writes destinations as eight hex digits; the first line with all zeros decides.
    if (destination == "00000000") return name;
  }
  return "";
}

// Leaves out "%", "?" and "#", so a path of these characters has no escapes, query or fragment and
// reads the same wherever it is compared.
bool IsPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// A DNS name's letters, digits and hyphens in labels of 1 to 63, lowercased;
// empty when it is none.
std::string DnsName(const std::string& host) {
  // 253 characters is the longest a DNS name can be in text. A dotted IPv4 address passes this
  // function too, as labels made of digits.
  if (host.empty() || host.size() > 253) return "";
  std::string name;
  size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      // label counts the characters since the last dot, so a leading dot or "a..b" is refused here
      // and a trailing dot by the final return.
      if (label == 0) return "";
      label = 0;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      if (++label > 63) return "";
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      if (++label > 63) return "";
    } else {
      return "";
    }
    name.push_back(c);
  }
  return label == 0 ? "" : name;
}

// The system's text of an IPv4 or IPv6 address; empty when it is none.
std::string AddressText(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  char out[INET6_ADDRSTRLEN] = {};
  // Parsing and writing back gives one spelling per address, so that "0:0:0:0:0:0:0:1" and "::1"
  // compare equal.
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return inet_ntop(AF_INET6, &v6, out, sizeof out) ? out : "";
  return "";
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Text that is all blanks must stop here, since substr throws when it starts at npos.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool ParsePublicAddress(const std::string& url, PublicAddress& out, std::string& error) {
  // Set before any check, so that every early return below carries it; success clears it at the
  // end.
  error = "sinometer: --phones-url= wants the host's own https address and a path, as in "
          "--phones-url=https://party.example.org/snm/";
  const std::string scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  // The scheme is matched in any case. The cast matters because tolower is undefined for negative
  // char values.
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  const size_t slash = url.find('/', scheme.size());
  if (slash == std::string::npos) return false;
  const std::string authority = url.substr(scheme.size(), slash - scheme.size());
  const std::string path = url.substr(slash);
  std::string host, portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    const std::string v6 = CanonicalHost(authority.substr(1, close - 1));
    if (v6.empty() || v6.find(':') == std::string::npos) return false;
    host = "[" + v6 + "]";
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portText = authority.substr(close + 2);
      if (portText.empty()) return false;
    }
  } else {
    const size_t colon = authority.find(':');
    // Without a colon this takes the whole authority. A user part or a query before the slash
    // fails here, as DnsName knows no "@" or "?".
    host = DnsName(authority.substr(0, colon));
    if (host.empty()) return false;
    if (colon != std::string::npos) {
      portText = authority.substr(colon + 1);
      if (portText.empty()) return false;
    }
  }
  long port = 443;
  if (!portText.empty()) {
    // Digits alone rule out signs and blanks, and five of them at most cannot overflow the long.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::strtol(portText.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) return false;
  }
  // The path as the proxy passes it and the browser sends it back: plain
  // characters in segments, none empty, "." or "..".
  if (path.back() != '/') return false;
  for (char c : path)
    if (!IsPathCharacter(c)) return false;
  // The path is known to end in "/", so find always succeeds and end is never npos. "/a/b/" yields
  // "a" and "b", then start reaches the size and the loop ends.
  if (path != "/") {
    size_t start = 1;
    while (start < path.size()) {
      const size_t end = path.find('/', start);
      const std::string segment = path.substr(start, end - start);
      if (segment.empty() || segment == "." || segment == "..") return false;
      start = end + 1;
    }
  }
  out.host = host;
  out.port = static_cast<uint16_t>(port);
  out.origin = "https://" + host + (port == 443 ? "" : ":" + std::to_string(port));
  out.path = path;
  error.clear();
  return true;
}

bool NamesPublicHost(const PublicAddress& address, const std::string& hostHeader) {
  std::string lower = hostHeader;
  // Only the header needs lowercasing; address.host already is.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == address.host || lower == address.host + ":" + std::to_string(address.port);
}

bool ParseProxyAddress(const std::string& text, std::string& out, std::string& error) {
  std::string bare = text;
  if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  // On failure out is left empty, which ClientAddress reads as no proxy.
  out = AddressText(bare);
  if (out.empty()) {
    error = "sinometer: --phones-proxy=ADDRESS wants the address the proxy connects from, as in "
            "--phones-proxy=127.0.0.1";
    return false;
  }
  return true;
}

std::string ClientAddress(const std::string& peer, const std::string& proxy, const std::string& forwardedFor) {
  // A plain text comparison, so both must be in the system's spelling.
  if (proxy.empty() || peer != proxy) return peer;
  const size_t comma = forwardedFor.rfind(',');
  std::string entry = Trimmed(comma == std::string::npos ? forwardedFor : forwardedFor.substr(comma + 1));
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
  const std::string client = AddressText(entry);
  return client.empty() ? peer : client;
}

// Meant for an address that has already failed to fit. It tries ever shorter texts until one
// holds, encoding a code for each length.
std::string TooLongForTheJoinScreen(const std::string& address) {
  // The longest address whose line and code the screen holds (the code's
  // size grows with the length alone: its bytes are taken as bytes).
  size_t fits = address.size();
  while (fits > 0 && !JoinScreenHolds(std::string(fits, 'a'), EncodePhoneCode(std::string(fits, 'a')))) --fits;
  return "sinometer: the --phones-url address is too long for the join screen: with the room's secret it has " +
         std::to_string(address.size()) + " characters, and the screen holds " + std::to_string(fits) +
         " (shorten the host or the path)";
}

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
  // The last colon, since an IPv6 host has its own: "[::1]:8437" splits into "[::1]" and "8437".
  const size_t colon = addressAndPort.rfind(':');
  if (colon == std::string::npos || colon + 1 >= addressAndPort.size()) {
    error = "sinometer: --phones=ADDRESS:PORT wants an address and a port, as in --phones=192.168.1.20:8437";
    return false;
  }
  std::string host = addressAndPort.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string portText = addressAndPort.substr(colon + 1);
  char* end = nullptr;
  // strtol reports overflow through errno and never resets it, so an older error would otherwise
  // be taken for its own.
  errno = 0;
  const long port = std::strtol(portText.c_str(), &end, 10);
  const std::string canonical = CanonicalHost(host);
  // Port 0 is let through: it asks the system for a free port.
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
  // Must come before the general case, which would say that port 0 is busy.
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
    // An interface is listed once per address and may have an entry with none, so the null test
    // comes before the family is read. The first IPv4 address wins.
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
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until the buffer is full.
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
    // Bits already written stay above the pending ones; the mask with 63 drops them, and in time
    // they shift out of the top.
    bits = (bits << 8) | b;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text.push_back(Alphabet[(bits >> count) & 63]);
    }
  }
  // The leftover bits are padded with zeros on the right. 16 bytes are 128 bits: 21 characters
  // take 126, and the last 2 make the 22nd.
  if (count > 0) text.push_back(Alphabet[(bits << (6 - count)) & 63]);
  return text;
}

std::string OriginOf(const std::string& host, uint16_t port) {
  // A browser leaves the scheme's own port out of the origin and the Host
  // header, so a room on port 80 must name itself without it too.
  const bool v6 = host.find(':') != std::string::npos;
  const std::string name = v6 ? "[" + host + "]" : host;
  return "http://" + name + (port == 80 ? "" : ":" + std::to_string(port));
}

PhoneCode EncodePhoneCode(const std::string& text) {
  PhoneCode code;
  // Version 0 lets the library pick the smallest that fits. It returns null on failure, and the
  // caller then gets a default PhoneCode.
  QRcode* qr = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_L);
  if (!qr) return code;
  code.size = qr->width;
  code.dark.resize(static_cast<size_t>(qr->width) * qr->width);
  // Only the lowest bit of a module's byte says dark or light; the others hold the library's own
  // marks.
  for (size_t i = 0; i < code.dark.size(); ++i) code.dark[i] = qr->data[i] & 1;
  QRcode_free(qr);
  return code;
}

std::string KeypadPageOf(const std::string& page) {
  std::string palette = "[";
  for (int c = 0; c < 16; ++c) {
    // Two quotes, "#", six hex digits and the closing null: exactly ten.
    char color[10];
    std::snprintf(color, sizeof color, "\"#%02x%02x%02x\"", PcColorRgb[c][0], PcColorRgb[c][1],
                  PcColorRgb[c][2]);
    palette += (c ? ", " : "") + std::string(color);
  }
  palette += "]";
  std::string out = page;
  const std::string marker = "PC_PALETTE";
  const size_t at = out.find(marker);
  // Only the first marker is replaced, and a page without one is returned unchanged.
  if (at != std::string::npos) out.replace(at, marker.size(), palette);
  return out;
}

}  // namespace snm
