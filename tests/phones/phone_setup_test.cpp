// Where the phones are served and how the room is named: the listening
// address as given, the room's secret, the origin a browser sends, the QR
// code, the keypad page as served.
#include "phone_setup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

namespace snm {
namespace {

TEST(PhoneSetup, AnAddressAndPortAreReadInTheBrowsersForm) {
  struct Case {
    std::string addressAndPort;
    std::string host;
    int port;
  } cases[] = {
      {"127.0.0.1:0", "127.0.0.1", 0},
      {"127.0.0.1:8437", "127.0.0.1", 8437},
      {"[::1]:65535", "::1", 65535},
      {"::1:80", "::1", 80},
      // An IPv6 address as a browser writes it in an origin and a Host
      // header: lowercase, no leading zeros, the first longest run of zero
      // groups as ::, no dotted tail.
      {"[0:0:0:0:0:0:0:0001]:80", "::1", 80},
      {"[2001:DB8:0:0:1:0:0:1]:80", "2001:db8::1:0:0:1", 80},
      {"[1:0:0:2:0:0:0:3]:80", "1:0:0:2::3", 80},
      {"[fe80:0:0:0:0:0:0:0]:80", "fe80::", 80},
      {"[1:0:2:3:4:5:6:7]:80", "1:0:2:3:4:5:6:7", 80},
      {"[::ffff:127.0.0.20]:80", "::ffff:7f00:14", 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addressAndPort);
    PhoneListen where;
    std::string error;
    ASSERT_TRUE(ParsePhoneListen(c.addressAndPort, where, error)) << error;
    EXPECT_EQ(where.host, c.host);
    EXPECT_EQ(where.port, c.port);
  }
}

TEST(PhoneSetup, TheKeypadPageIsGivenThePcPaletteForItsMarker) {
  const std::string page = KeypadPageOf("var colors = PC_PALETTE;");
  EXPECT_EQ(page.find("PC_PALETTE"), std::string::npos);
  // Black, blue, brown, light gray, dark gray, yellow, white: in their places.
  for (const char* entry : {"[\"#000000\", \"#0000aa\", ", "\"#aa5500\", \"#aaaaaa\", \"#555555\", ",
                            "\"#ffff55\", \"#ffffff\"];"}) {
    SCOPED_TRACE(entry);
    EXPECT_NE(page.find(entry), std::string::npos);
  }
  EXPECT_EQ(page.rfind("var colors = [", 0), 0u);
}

TEST(PhoneSetup, AWrongAddressIsRefusedInOneLine) {
  for (const char* addressAndPort : {"127.0.0.1", "127.0.0.1:", ":8437", "localhost:8437", "127.0.0.1:65536",
                           "127.0.0.1:-1", "127.0.0.1:80x", "[::1]", "256.0.0.1:80"}) {
    SCOPED_TRACE(addressAndPort);
    PhoneListen where;
    std::string error;
    EXPECT_FALSE(ParsePhoneListen(addressAndPort, where, error));
    EXPECT_EQ(error.rfind("sinometer: ", 0), 0u);
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(PhoneSetup, ListeningRefusedSaysWhatHappened) {
  struct Case {
    std::string host;
    uint16_t port;
    int error;
    std::string line;
  } cases[] = {
      {"127.0.0.1", 8437, EADDRINUSE, "sinometer: port 8437 is busy; choose another with --phones=127.0.0.1:PORT"},
      {"127.0.0.1", 0, EADDRINUSE, "sinometer: no free port for the phones on 127.0.0.1; choose one with --phones=127.0.0.1:PORT"},
      {"::1", 0, EADDRINUSE, "sinometer: no free port for the phones on [::1]; choose one with --phones=[::1]:PORT"},
      {"127.0.0.1", 80, EACCES, "sinometer: cannot listen for the phones on 127.0.0.1:80: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ListenError(c.host, c.port, c.error), c.line);
  }
}

TEST(PhoneSetup, TheSecretHas128RandomBitsInBase64url) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string secret = RandomToken(RoomSecretBytes);
    EXPECT_EQ(secret.size(), 22u);
    EXPECT_EQ(secret.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(secret);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(PhoneSetup, TheOriginIsTheBrowsers) {
  EXPECT_EQ(OriginOf("127.0.0.1", 8437), "http://127.0.0.1:8437");
  EXPECT_EQ(OriginOf("::1", 8080), "http://[::1]:8080");
  // Browsers send no :80 in Origin or Host, so the room's own name has none.
  EXPECT_EQ(OriginOf("::1", 80), "http://[::1]");
  EXPECT_EQ(OriginOf("127.0.0.2", 80), "http://127.0.0.2");
}

TEST(PhoneSetup, TheCodeGrowsWithTheAddress) {
  const PhoneCode small = EncodePhoneCode("http://[::1]:1/");
  const PhoneCode longest = EncodePhoneCode("http://[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]:65535/" +
                                            std::string(22, 'A') + "/");
  EXPECT_EQ(small.size, 21) << "version 1";
  EXPECT_EQ(small.dark.size(), 21u * 21u);
  // The finder pattern's corner is dark, the module inside its ring light.
  EXPECT_TRUE(small.darkAt(0, 0));
  EXPECT_FALSE(small.darkAt(1, 1));
  EXPECT_TRUE(small.darkAt(2, 2));
  // The join screen's longest address still leaves its text a column.
  EXPECT_LE(longest.size, 37);
}

}  // namespace
}  // namespace snm
