// What the phone server needs before it listens: where (the address and
// port given, or the default route's address and the default port), the
// room's secret, and the QR code of the room's address.
#pragma once

#include <cstdint>
#include <string>

#include "players_room.h"

namespace snm {

// The room's secret: 128 random bits, in base64url (22 characters).
constexpr int RoomSecretBytes = 16;

struct PhoneListen {
  std::string host;  // an IPv4 or IPv6 address in its canonical form (no brackets)
  uint16_t port = DefaultPhonePort;
};

// "" (plain --phones): the default route's IPv4 address and the default
// port; "ADDRESS:PORT" or "[IPV6]:PORT". False with a one-line error.
bool ParsePhoneListen(const std::string& addressAndPort, PhoneListen& out, std::string& error);

// The address as a browser names it in an origin and a Host header (IPv6
// compressed, lowercase); empty when it is no IPv4 or IPv6 address.
std::string CanonicalHost(const std::string& host);

// The one line said when the server cannot listen there, for the system's
// error number (EADDRINUSE: the port is taken, or with port 0 no port is
// free).
std::string ListenError(const std::string& host, uint16_t port, int error);

// The IPv4 address of the interface that holds the default route; empty
// when there is none.
std::string DefaultRouteAddress();

// Random bytes from the system in base64url, without padding.
std::string RandomToken(int bytes);

// The address's origin as a browser names it: http://HOST:PORT, an IPv6
// host in brackets, and no :PORT for port 80.
std::string OriginOf(const std::string& host, uint16_t port);

// The keypad page as it is served: the page's text with the PC's palette
// (terminal_colors.h) put in for its marker, PC_PALETTE, as a JavaScript
// array of sixteen "#rrggbb" strings.
std::string KeypadPageOf(const std::string& page);

// The host's own https address, which a proxy forwards to the game
// (--phones-url=https://HOST[:PORT]/PATH/): the phones are shown it, with
// the room's secret added, and the game serves that path alone.
struct PublicAddress {
  std::string origin;  // https://HOST, or https://HOST:PORT unless 443, as a browser sends it
  std::string host;    // HOST in lowercase, an IPv6 address in brackets
  uint16_t port = 443;
  std::string path;    // "/PATH/" as given, or "/"
};

// The listening address when a public address is given and --phones says
// none (on the default port): loopback, where only the proxy or the
// tunnel's end reaches it.
constexpr const char* ProxiedHost = "127.0.0.1";

// "https://HOST[:PORT]/PATH/": a DNS name or an IP address, a path of
// plain characters that begins and ends with "/", no user, query or
// fragment. False with a one-line error.
bool ParsePublicAddress(const std::string& url, PublicAddress& out, std::string& error);

// A Host header that names the public address's host, with its port or
// without (a proxy that sets Host to the name alone, as nginx's $host).
bool NamesPublicHost(const PublicAddress& address, const std::string& hostHeader);

// The address the proxy connects from (--phones-proxy=ADDRESS), as the
// system writes it; false with a one-line error.
bool ParseProxyAddress(const std::string& text, std::string& out, std::string& error);

// The address a request is counted under: the connection's own (peer, as
// the system writes it), unless the connection comes from the proxy, whose
// rightmost X-Forwarded-For entry alone names the client (the one the
// proxy added; the entries before it are the client's own word). A proxy's
// request without a readable entry counts as the proxy's own.
std::string ClientAddress(const std::string& peer, const std::string& proxy, const std::string& forwardedFor);

// The one line said when the address with the room's secret is too long for
// the join screen (its line wider than the screen, or its code taller).
std::string TooLongForTheJoinScreen(const std::string& address);

// The QR code of the text (byte mode, the smallest version, error
// correction level L, which keeps a terminal's code small).
PhoneCode EncodePhoneCode(const std::string& text);

}  // namespace snm
