// The phone server: serves the keypad page and its WebSocket on its own
// thread, and fills the players' room (players_room.h), its one link to
// the game. Built only with Boost, nlohmann-json and libqrencode
// (SNM_PHONES).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "players_room.h"

namespace snm {

// What the command line says of the phones.
struct PhoneOptions {
  std::string listen;     // --phones=ADDRESS:PORT ("" for the default; port 0: a free one)
  std::string publicUrl;  // --phones-url=https://HOST[:PORT]/PATH/, "" for none
  std::string proxy;      // --phones-proxy=ADDRESS, "" for none
};

class PhoneServer {
 public:
  // Listens where the options say and starts serving; none, with a
  // one-line error, when it cannot (or when the options are wrong).
  static std::unique_ptr<PhoneServer> Start(const PhoneOptions& options, std::string& error);
  ~PhoneServer();  // stops serving and joins the thread
  PhoneServer(const PhoneServer&) = delete;
  PhoneServer& operator=(const PhoneServer&) = delete;

  PlayersRoom& room();

  struct Impl;

 private:
  explicit PhoneServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace snm
