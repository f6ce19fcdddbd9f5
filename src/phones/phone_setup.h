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
// host in brackets.
std::string OriginOf(const std::string& host, uint16_t port);

// The keypad page as it is served: the page's text with the PC's palette
// (terminal_colors.h) put in for its marker, PC_PALETTE, as a JavaScript
// array of sixteen "#rrggbb" strings.
std::string KeypadPageOf(const std::string& page);

// The QR code of the text (byte mode, the smallest version, error
// correction level L, which keeps a terminal's code small).
PhoneCode EncodePhoneCode(const std::string& text);

}  // namespace snm
