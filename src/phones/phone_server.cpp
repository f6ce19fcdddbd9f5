// The phone server over Boost.Beast: the only file that includes it (it is
// slow to compile). One thread runs the io_context; the room is the only
// thing it shares with the game.
//
// Every request without the room's secret, or with anything else wrong, is
// refused the same way: one 404, and the connection closed.
#include "phone_server.h"

#include <atomic>
#include <utility>  // before Asio: its coroutine header uses std::exchange unincluded

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <thread>

#include "keypad_page.h"
#include "phone_protocol.h"
#include "phone_setup.h"

namespace snm {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// A request's headers, whole, within this long and this size.
constexpr auto HeaderTimeout = std::chrono::seconds(5);
constexpr size_t MaxHeaderBytes = 2048;
// A phone's message: its two kinds fit in a few dozen bytes.
constexpr size_t MaxMessageBytes = 256;
// Open connections in all. When full, the oldest connection that has not
// shown the secret yet is dropped for a new one.
constexpr int MaxConnections = 48;
// WebSockets that hold no seat. Beyond them, up to MaxPlayers more are let
// in on the condition that their first message claims a seat (a phone
// coming back with its key, or a new one taking a free player): so the
// claimed players' phones always get back in, and seated sockets (MaxPlayers
// at most) and these together leave room for new connections.
constexpr int MaxUnseatedSockets = 16;
// Messages per second per connection, with a burst of this many.
constexpr double MessagesPerSecond = 10.0;
constexpr double MessageBurst = 20.0;
// A phone that answers no WebSocket ping for this long has gone (pings go
// out at half of it); the WebSocket handshake has this long too.
constexpr auto IdleTimeout = std::chrono::seconds(20);
constexpr auto HandshakeTimeout = std::chrono::seconds(5);

}  // namespace

class HttpSession;
class SocketSession;

struct PhoneServer::Impl {
  Impl(const std::string& host, uint16_t port, const tcp::endpoint& endpoint)
      : acceptor(ioc), host_(host) {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    const uint16_t bound = acceptor.local_endpoint().port();
    secretPath = "/" + RandomToken(RoomSecretBytes) + "/";
    origin = OriginOf(host, bound ? bound : port);
    address = origin + secretPath;
    room.emplace(address, EncodePhoneCode(address));
  }

  void accept();
  void onAccept(beast::error_code ec, tcp::socket socket);
  int openConnections();
  void tellAll();
  int unseatedSockets();
  int onProbation();
  void dropOldestOnProbation();

  asio::io_context ioc;
  tcp::acceptor acceptor;
  std::string host_;
  std::string secretPath;
  std::string origin;
  std::string address;
  std::optional<PlayersRoom> room;
  std::thread thread;
  std::atomic<bool> tellQueued{false};
  bool stopping = false;
  uint64_t nextId = 1;
  // Connections that have not shown the secret yet, oldest first.
  std::list<std::weak_ptr<HttpSession>> waiting;
  std::map<uint64_t, std::weak_ptr<SocketSession>> sockets;
};

namespace {

bool SameText(const std::string& a, beast::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;  // the whole length compared, whatever differs
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

}  // namespace

// A WebSocket that showed the secret: a phone, seated or not.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(PhoneServer::Impl& server, tcp::socket socket, uint64_t id)
      : server_(server), ws_(std::move(socket)), id_(id), tokens_(MessageBurst), refilled_(Clock::now()) {}

  ~SocketSession() {
    if (!server_.stopping) leave();
  }

  void run(http::request<http::empty_body> request) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = HandshakeTimeout;
    timeouts.idle_timeout = IdleTimeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(MaxMessageBytes);
    ws_.auto_fragment(false);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
  }

  void tell() {
    dirty_ = true;
    if (!writing_) writeNext();
  }

  void closeWith(websocket::close_code code, const std::string& reason) {
    if (closing_) return;
    closing_ = true;
    closeReason_ = websocket::close_reason(code, reason);
    leave();
    if (!writing_) startClose();
  }

  bool seated() const { return seated_; }
  bool onProbation() const { return probation_; }

 private:
  void onAccept(beast::error_code ec) {
    if (ec) return;
    if (server_.unseatedSockets() >= MaxUnseatedSockets) {
      // The oldest on probation makes room: it had its chance to claim.
      if (server_.onProbation() >= MaxPlayers) server_.dropOldestOnProbation();
      probation_ = true;
    }
    server_.sockets[id_] = weak_from_this();
    tell();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // Beast has already answered an oversized or broken frame with its
      // close code.
      leave();
      return;
    }
    if (closing_) return;
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!ws_.got_text()) return closeWith(websocket::close_code::unknown_data, "text messages only");
    if (!takeToken()) return closeWith(websocket::close_code::policy_error, "too many messages");
    std::string reason;
    const std::optional<PhoneMessage> message = ReadPhoneMessage(text, reason);
    if (!message) return closeWith(websocket::close_code::policy_error, reason);
    if (probation_ && message->kind != PhoneMessage::Claim)
      return closeWith(websocket::close_code::try_again_later, "the room is full");
    if (message->kind == PhoneMessage::Claim) {
      uint64_t replaced = 0;
      const ClaimResult result =
          server_.room->claim(id_, message->player, message->key, RandomToken(RoomSecretBytes), &replaced);
      seated_ = result == ClaimResult::Claimed;
      if (probation_ && !seated_) return closeWith(websocket::close_code::try_again_later, "the room is full");
      probation_ = false;
      if (replaced != 0) {
        auto it = server_.sockets.find(replaced);
        if (it != server_.sockets.end())
          if (auto old = it->second.lock()) {
            old->seated_ = false;
            old->closeWith(websocket::close_code::normal, "this player came back on another connection");
          }
      }
      if (result != ClaimResult::Claimed) tell();
    } else if (!server_.room->answer(id_, message->question, message->yes)) {
      tell();  // ignored: the phone is shown where the game stands
    }
    read();
  }

  bool takeToken() {
    const Clock::time_point now = Clock::now();
    tokens_ = std::min(MessageBurst,
                       tokens_ + std::chrono::duration<double>(now - refilled_).count() * MessagesPerSecond);
    refilled_ = now;
    if (tokens_ < 1.0) return false;
    tokens_ -= 1.0;
    return true;
  }

  void writeNext() {
    if (closing_) return startClose();
    if (!dirty_) return;
    dirty_ = false;
    const PhoneView view = server_.room->view(id_);
    const bool first = !introduced_;
    introduced_ = true;
    out_ = PhoneViewJson(view, first ? &server_.room->address() : nullptr,
                         first ? &server_.room->code() : nullptr);
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->writing_ = false;
      if (ec) return self->leave();
      self->writeNext();
    });
  }

  void startClose() {
    if (closeStarted_) return;
    closeStarted_ = true;
    ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) {});
  }

  void leave() {
    if (left_) return;
    left_ = true;
    seated_ = false;
    server_.sockets.erase(id_);
    server_.room->leave(id_);
  }

  PhoneServer::Impl& server_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  uint64_t id_;
  double tokens_;
  Clock::time_point refilled_;
  std::string out_;
  websocket::close_reason closeReason_;
  bool dirty_ = false;
  bool writing_ = false;
  bool introduced_ = false;
  bool closing_ = false;
  bool closeStarted_ = false;
  bool left_ = false;
  bool seated_ = false;
  bool probation_ = false;  // let in beyond the unseated sockets: must claim
};

// A connection that has not shown the secret yet: one request, read whole
// within the time and size allowed, then the page, the WebSocket, or the
// refusal.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(PhoneServer::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

  void run() {
    parser_.emplace();
    parser_->header_limit(MaxHeaderBytes);
    parser_->body_limit(0);
    stream_.expires_after(HeaderTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  // Dropped for a newer connection when the server is full.
  void drop() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

 private:
  void onRead(beast::error_code ec) {
    // Headers too slow or cut off are dropped; any other fault is refused
    // like every wrong request.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::operation_aborted)
      return drop();
    if (ec) return respond(http::status::not_found, "Not found\n", "text/plain; charset=utf-8");
    http::request<http::empty_body> request = parser_->release();
    const beast::string_view target = request.target();
    if (request.method() == http::verb::get && websocket::is_upgrade(request)) {
      if (SameText(server_.secretPath + "ws", target) && SameText(server_.origin, request[http::field::origin])) {
        stream_.expires_never();
        const uint64_t id = server_.nextId++;
        std::make_shared<SocketSession>(server_, stream_.release_socket(), id)->run(std::move(request));
        return;
      }
    } else if (request.method() == http::verb::get && SameText(server_.secretPath, target)) {
      return respond(http::status::ok, KeypadPage, "text/html; charset=utf-8");
    }
    respond(http::status::not_found, "Not found\n", "text/plain; charset=utf-8");
  }

  void respond(http::status status, const char* body, const char* type) {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("Referrer-Policy", "no-referrer");
    response->set("X-Content-Type-Options", "nosniff");
    response->set("X-Frame-Options", "DENY");
    if (status == http::status::ok)
      response->set("Content-Security-Policy",
                    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                    "img-src data:; connect-src ws://" +
                        server_.origin.substr(7));
    response->keep_alive(false);
    response->body() = body;
    response->prepare_payload();
    stream_.expires_after(HeaderTimeout);
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code, size_t) {
      self->drop();
    });
  }

  PhoneServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{MaxHeaderBytes};
  std::optional<http::request_parser<http::empty_body>> parser_;
};

void PhoneServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    onAccept(ec, std::move(socket));
  });
}

int PhoneServer::Impl::openConnections() {
  waiting.remove_if([](const std::weak_ptr<HttpSession>& w) { return w.expired(); });
  return static_cast<int>(waiting.size() + sockets.size());
}

int PhoneServer::Impl::unseatedSockets() {
  int n = 0;
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock())
      if (!s->seated() && !s->onProbation()) ++n;
  return n;
}

int PhoneServer::Impl::onProbation() {
  int n = 0;
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock())
      if (s->onProbation()) ++n;
  return n;
}

void PhoneServer::Impl::dropOldestOnProbation() {
  // The ids grow with every connection: the smallest is the oldest.
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock())
      if (s->onProbation()) {
        s->closeWith(websocket::close_code::try_again_later, "the room is full");
        return;
      }
}

void PhoneServer::Impl::onAccept(beast::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted) return;
  if (!ec) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    if (openConnections() >= MaxConnections && !waiting.empty()) {
      if (auto oldest = waiting.front().lock()) oldest->drop();
      waiting.pop_front();
    }
    if (openConnections() < MaxConnections) {
      auto session = std::make_shared<HttpSession>(*this, std::move(socket));
      waiting.push_back(session);
      session->run();
    } else {
      socket.close(ignored);
    }
  }
  accept();
}

void PhoneServer::Impl::tellAll() {
  tellQueued.store(false);
  // A copy: a write that fails takes its session out of the map.
  std::vector<std::shared_ptr<SocketSession>> all;
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock()) all.push_back(s);
  for (auto& s : all) s->tell();
}

std::unique_ptr<PhoneServer> PhoneServer::Start(const std::string& addressAndPort, std::string& error) {
  PhoneListen where;
  if (!ParsePhoneListen(addressAndPort, where, error)) return nullptr;
  std::unique_ptr<Impl> impl;
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(where.host), where.port);
    impl = std::make_unique<Impl>(where.host, where.port, endpoint);
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::address_in_use)
      error = "sinometer: port " + std::to_string(where.port) + " is busy; choose another with --phones=" +
              (where.host.find(':') != std::string::npos ? "[" + where.host + "]" : where.host) + ":PORT";
    else
      error = "sinometer: cannot listen for the phones on " + where.host + ":" + std::to_string(where.port) +
              ": " + e.code().message();
    return nullptr;
  }
  Impl* raw = impl.get();
  raw->room->setTellPhones([raw] {
    if (!raw->tellQueued.exchange(true)) asio::post(raw->ioc, [raw] { raw->tellAll(); });
  });
  raw->accept();
  raw->thread = std::thread([raw] {
    // A handler that throws (no memory, say) loses its connection alone;
    // the server goes on.
    for (;;) {
      try {
        raw->ioc.run();
        return;
      } catch (...) {
      }
    }
  });
  return std::unique_ptr<PhoneServer>(new PhoneServer(std::move(impl)));
}

PhoneServer::PhoneServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PhoneServer::~PhoneServer() {
  impl_->room->setTellPhones(nullptr);
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // The sessions still held by the handlers go with the io_context; they
  // tell the room nothing more.
  impl_->stopping = true;
}

PlayersRoom& PhoneServer::room() { return *impl_->room; }

}  // namespace snm
