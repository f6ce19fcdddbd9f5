// The host's own https address in front of the game: how it is read, the
// Host headers it accepts, the proxy's address, the client a proxied
// request is counted under, and the addresses the join screen cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "phone_setup.h"

namespace snm {
namespace {

TEST(PublicAddress, AnHttpsAddressIsReadAsABrowserNamesIt) {
  // Scheme and host are lowercased but the path keeps its case, as in /Snm/. Port 443 is left out
  // of the origin whether it was written or not, yet port still says 443. An IPv6 host keeps its
  // brackets and is shortened: [2001:DB8:0:0::1] becomes [2001:db8::1].
  struct Case {
    std::string url, origin, host;
    int port;
    std::string path;
  } cases[] = {
      {"https://party.example.org/snm/", "https://party.example.org", "party.example.org", 443, "/snm/"},
      {"HTTPS://Party.Example.ORG:443/snm/", "https://party.example.org", "party.example.org", 443, "/snm/"},
      {"https://127.0.0.2:8443/snm/", "https://127.0.0.2:8443", "127.0.0.2", 8443, "/snm/"},
      {"https://[2001:DB8:0:0::1]:9443/a/b-c_d.e~f/", "https://[2001:db8::1]:9443", "[2001:db8::1]", 9443,
       "/a/b-c_d.e~f/"},
      {"https://snm.example.org/", "https://snm.example.org", "snm.example.org", 443, "/"},
      {"https://Party/Snm/", "https://party", "party", 443, "/Snm/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    PublicAddress a;
    std::string error;
    ASSERT_TRUE(ParsePublicAddress(c.url, a, error)) << error;
    EXPECT_EQ(a.origin, c.origin);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.path, c.path);
  }
}

TEST(PublicAddress, AnythingElseIsRefusedInOneLine) {
  // The refusals cover a wrong or missing scheme, a path without its closing slash, a user name,
  // an empty port or one outside 1 to 65535, malformed host names and IPv6 brackets, queries and
  // fragments. In the path, empty segments, dot segments, percent escapes and spaces are refused
  // as well.
  for (const char* url :
       {"", "https://", "http://party.example.org/snm/", "party.example.org/snm/", "https://party.example.org",
        "https://party.example.org/snm", "https://user@party.example.org/snm/", "https://party.example.org:/snm/",
        "https://party.example.org:0/snm/", "https://party.example.org:65536/snm/", "https://party..org/snm/",
        "https://party_example.org/snm/", "https://party.example.org/snm/?x=1/", "https://party.example.org/snm/#/",
        "https://party.example.org//", "https://party.example.org/a//b/", "https://party.example.org/../",
        "https://party.example.org/a/./", "https://party.example.org/%41/", "https://[::1/snm/",
        "https://[127.0.0.1]/snm/", "https://[::1]x/snm/", "https://party.example.org/sn m/"}) {
    SCOPED_TRACE(url);
    PublicAddress a;
    std::string error;
    EXPECT_FALSE(ParsePublicAddress(url, a, error));
    // rfind with position 0 looks only at the start, so this means that the error begins with the
    // option's name.
    EXPECT_EQ(error.rfind("sinometer: --phones-url=", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(PublicAddress, TheHostHeaderNamesThePublicHostWithItsPortOrWithout) {
  PublicAddress a;
  std::string error;
  ASSERT_TRUE(ParsePublicAddress("https://127.0.0.2:8443/snm/", a, error));
  PublicAddress standard;
  ASSERT_TRUE(ParsePublicAddress("https://Party.example.org/snm/", standard, error));
  // The two addresses differ in their port, 8443 against the default 443. A bare host is accepted
  // for both, but a written port must be the address's own, so :443 fits only the second. Letter
  // case does not matter; a trailing space does.
  struct Case {
    const PublicAddress* address;
    std::string host;
    bool accepted;
  } cases[] = {
      {&a, "127.0.0.2:8443", true},          {&a, "127.0.0.2", true},
      {&a, "127.0.0.2:443", false},          {&a, "127.0.0.1:8443", false},
      {&a, "", false},                       {&a, "127.0.0.2:8443 ", false},
      {&standard, "party.example.org", true}, {&standard, "PARTY.example.org:443", true},
      {&standard, "party.example.org:8443", false}, {&standard, "evil.example.org", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address->origin + " / " + c.host);
    EXPECT_EQ(NamesPublicHost(*c.address, c.host), c.accepted);
  }
}

TEST(PublicAddress, TheProxysAddressIsAnAddress) {
  std::string proxy, error;
  ASSERT_TRUE(ParseProxyAddress("127.0.0.3", proxy, error)) << error;
  EXPECT_EQ(proxy, "127.0.0.3");
  // Brackets are accepted around an IPv6 address but not kept, unlike in PublicAddress::host, and
  // the address is shortened to ::1.
  ASSERT_TRUE(ParseProxyAddress("[0:0::1]", proxy, error)) << error;
  EXPECT_EQ(proxy, "::1");
  // The proxy is named by address alone: no host name, no port, no octet above 255, no unclosed
  // bracket.
  for (const char* wrong : {"", "localhost", "127.0.0.3:80", "127.0.0.256", "[::1"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(ParseProxyAddress(wrong, proxy, error));
    EXPECT_EQ(error.rfind("sinometer: --phones-proxy=", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(PublicAddress, OnlyTheProxysRightmostForwardedEntryIsBelieved) {
  struct Case {
    std::string peer, proxy, forwardedFor, client;
  } cases[] = {
      // From the proxy: the entry it added, whatever the client wrote before.
      {"127.0.0.3", "127.0.0.3", "127.0.0.5", "127.0.0.5"},
      {"127.0.0.3", "127.0.0.3", "127.0.0.9, 127.0.0.5", "127.0.0.5"},
      {"127.0.0.3", "127.0.0.3", "127.0.0.9,127.0.0.5 ", "127.0.0.5"},
      {"127.0.0.3", "127.0.0.3", "2001:db8::7", "2001:db8::7"},
      {"127.0.0.3", "127.0.0.3", "[2001:DB8:0::7]", "2001:db8::7"},
      // From the proxy without a readable entry: the proxy's own.
      {"127.0.0.3", "127.0.0.3", "", "127.0.0.3"},
      {"127.0.0.3", "127.0.0.3", "127.0.0.5, unknown", "127.0.0.3"},
      {"127.0.0.3", "127.0.0.3", "127.0.0.5:4711", "127.0.0.3"},
      // From anyone else, or with no proxy named: never believed.
      {"127.0.0.4", "127.0.0.3", "127.0.0.5", "127.0.0.4"},
      {"127.0.0.3", "", "127.0.0.5", "127.0.0.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peer + " via " + c.proxy + ": " + c.forwardedFor);
    EXPECT_EQ(ClientAddress(c.peer, c.proxy, c.forwardedFor), c.client);
  }
}

TEST(PublicAddress, TheJoinScreenHoldsTheAddressAndItsCodeOrItIsRefused) {
  // The room's secret as it stands in the address: 22 characters and two slashes, 24 in all.
  const std::string secret = "/" + std::string(22, 'A') + "/";
  // Code version 4 (33 modules, 21 rows from row 4) holds 78 bytes; the
  // next version's rows would run past row 25.
  const std::string longest = "https://" + std::string(78 - 8 - 4 - secret.size(), 'h') + "/snm" + secret;
  ASSERT_EQ(longest.size(), 78u);
  // The same address with one letter more in the host, 79 characters: the smallest step over the
  // limit.
  const std::string over = "https://h" + longest.substr(8);
  EXPECT_TRUE(JoinScreenHolds(longest, EncodePhoneCode(longest)));
  EXPECT_FALSE(JoinScreenHolds(over, EncodePhoneCode(over)));
  // From row 4, 21 rows end on row 24, so the largest code allowed still fits on the screen's 25
  // rows.
  EXPECT_EQ(JoinCodeRows(EncodePhoneCode(longest)), 21);
  const std::string line = TooLongForTheJoinScreen(over);
  EXPECT_EQ(line,
            "sinometer: the --phones-url address is too long for the join screen: with the room's secret it has "
            "79 characters, and the screen holds 78 (shorten the host or the path)");
  // Wider than the screen's line, whatever the code.
  const std::string wide(80, 'a');
  // The code of "a" is small enough in both checks, so only the text's width decides: 80
  // characters are refused and 79 fit.
  EXPECT_FALSE(JoinScreenHolds(wide, EncodePhoneCode("a")));
  EXPECT_TRUE(JoinScreenHolds(std::string(79, 'a'), EncodePhoneCode("a")));
}

}  // namespace
}  // namespace snm
