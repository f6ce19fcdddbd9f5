// The phone server over Boost.Beast: the only file that includes it (it is
// slow to compile). One thread runs the io_context; the room is the only
// thing it shares with the game.
//
// Every request without the room's secret, or with anything else wrong, is
// refused the same way: one 404, and the connection closed.
#include "phone_server.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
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
// Sockets open in all, from their accept until they are closed. When full,
// a socket being closed goes first, then the oldest connection that has not
// shown the secret yet, then a seatless WebSocket (below), for a new one.
constexpr int MaxConnections = 48;
// The game's own files need descriptors too: the server keeps its sockets
// to this share of the process's file limit (a quarter), however small the
// limit is.
constexpr int FileLimitShare = 4;
// With no hard limit, the soft one is raised to this many files.
constexpr rlim_t FileLimitWanted = 4096;
// After an accept fails (no descriptor left, say), the next waits this long.
constexpr auto AcceptRetryDelay = std::chrono::milliseconds(100);
// WebSockets that hold no seat, from one address (an IPv4 address or an
// IPv6 /64), counted once the request's headers are read: a fifth from
// there closes the oldest of them. Addresses never crowd out each other's
// phones: when the server is full, the address with the most seatless
// sockets gives up its oldest one.
constexpr int MaxSeatlessPerAddress = 4;
// A WebSocket without a seat has this long to claim one; then it is closed,
// and its page waits for a tap.
constexpr auto ClaimTimeout = std::chrono::seconds(30);
// Messages per second per connection, with a burst of this many.
constexpr double MessagesPerSecond = 10.0;
constexpr double MessageBurst = 20.0;
// Bytes per second a WebSocket may send, frame headers and all, with a
// burst of this many: a phone sends a few dozen bytes a tap. Beyond it the
// connection is closed; until then its reads never go faster.
constexpr double BytesPerSecond = 4096.0;
constexpr double ByteBurst = 16384.0;
// Pings, pongs and closes per second (a page answers the server's ping
// every ten seconds and sends none), with a burst of this many.
constexpr double ControlFramesPerSecond = 2.0;
constexpr double ControlFrameBurst = 10.0;
// New connections per second from one address (an IPv4 address or an IPv6
// /64), with a burst of this many: a page and its WebSocket, reconnects.
constexpr double ConnectionsPerSecond = 4.0;
constexpr double ConnectionBurst = 24.0;
// Addresses remembered for that bound; beyond, those at rest are forgotten.
constexpr size_t RememberedAddresses = 1024;
// A phone that answers no WebSocket ping for this long has gone (pings go
// out at half of it); the WebSocket handshake has this long too.
constexpr auto IdleTimeout = std::chrono::seconds(20);
constexpr auto HandshakeTimeout = std::chrono::seconds(5);
// A phone told to go (the game has ended, another connection took its
// seat) may answer the close within this long. A misbehaving one is not
// waited for: its socket is closed once the message being written and the
// close frame have had this long to leave.
constexpr auto CloseGrace = std::chrono::seconds(1);
constexpr auto MisbehavedGrace = std::chrono::milliseconds(100);
// At the game's end, the phones are told so within this long.
constexpr auto QuitGrace = std::chrono::milliseconds(500);
constexpr auto QuitPoll = std::chrono::milliseconds(10);

// So many events per second, with a burst.
class TokenBucket {
 public:
  TokenBucket(double perSecond, double burst)
      : perSecond_(perSecond), burst_(burst), tokens_(burst), refilled_(Clock::now()) {}
  double level() {
    const Clock::time_point now = Clock::now();
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - refilled_).count() * perSecond_);
    refilled_ = now;
    return tokens_;
  }
  bool full() { return level() >= burst_; }
  bool take(double n = 1.0) {
    if (level() < n) return false;
    tokens_ -= n;
    return true;
  }
  // Takes what is there, at most n.
  void spend(double n) { tokens_ = std::max(0.0, level() - n); }

 private:
  double perSecond_;
  double burst_;
  double tokens_;
  Clock::time_point refilled_;
};

// A socket's place in the server's count, from its accept until it is
// closed.
class SocketTicket {
 public:
  SocketTicket() = default;
  explicit SocketTicket(int& count) : count_(&count) { ++*count_; }
  SocketTicket(SocketTicket&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
  SocketTicket& operator=(SocketTicket&& other) noexcept {
    release();
    count_ = std::exchange(other.count_, nullptr);
    return *this;
  }
  ~SocketTicket() { release(); }
  void release() {
    if (count_) --*count_;
    count_ = nullptr;
  }

 private:
  int* count_ = nullptr;
};

// The bytes a WebSocket sends, metered as they arrive: a read never takes
// more than the bucket holds, and the first time it runs dry the session is
// told.
class ByteMeter {
 public:
  std::function<void()> overRate;

 private:
  friend beast::rate_policy_access;
  size_t available_read_bytes() { return static_cast<size_t>(bucket_.level()); }
  size_t available_write_bytes() { return std::numeric_limits<size_t>::max(); }
  void transfer_read_bytes(size_t n) {
    bucket_.spend(static_cast<double>(n));
    if (bucket_.level() < 1.0 && !told_) {
      told_ = true;
      if (overRate) overRate();
    }
  }
  void transfer_write_bytes(size_t) {}
  void on_timer() {}

  TokenBucket bucket_{BytesPerSecond, ByteBurst};
  bool told_ = false;
};

// A WebSocket's stream: metered, counted, and torn down at once. The server
// closes the connection itself when the close handshake is done or has
// failed, and waits for no answer from the other side.
class PhoneStream : public beast::basic_stream<tcp, asio::any_io_executor, ByteMeter> {
 public:
  using basic_stream::basic_stream;
  void closeNow() {
    beast::error_code ignored;
    socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
    ticket.release();
  }
  SocketTicket ticket;
};

void beast_close_socket(PhoneStream& stream) { stream.closeNow(); }

template <class TeardownHandler>
void async_teardown(beast::role_type, PhoneStream& stream, TeardownHandler&& handler) {
  stream.closeNow();
  asio::post(stream.get_executor(),
             beast::bind_front_handler(std::forward<TeardownHandler>(handler), beast::error_code{}));
}

// The address a connection is counted under: an IPv4 address (mapped ones
// too), or an IPv6 address's /64.
std::string AddressKey(asio::ip::address a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v4()) return a.to_string();
  asio::ip::address_v6::bytes_type bytes = a.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace

class HttpSession;
class SocketSession;

struct PhoneServer::Impl {
  Impl(const std::string& host, uint16_t port, const tcp::endpoint& endpoint, int cap,
       std::optional<PublicAddress> publicUrl, std::string proxyAddress)
      : acceptor(ioc), acceptPause(ioc), quitTimer(ioc), socketCap(cap), publicAddress(std::move(publicUrl)),
        proxy(std::move(proxyAddress)) {
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    const uint16_t bound = acceptor.local_endpoint().port();
    // Behind a proxy the phones know the game by the host's own address,
    // whose path the proxy passes on unchanged.
    secretPath = (publicAddress ? publicAddress->path : "/") + RandomToken(RoomSecretBytes) + "/";
    origin = publicAddress ? publicAddress->origin : OriginOf(host, bound ? bound : port);
    hostHeader = origin.substr(origin.find("//") + 2);
    address = origin + secretPath;
    room.emplace(address, EncodePhoneCode(address));
  }

  void accept();
  void onAccept(beast::error_code ec, tcp::socket socket);
  bool newConnectionAllowed(const std::string& addressKey);
  // Whether the connection comes from the proxy named by --phones-proxy.
  bool fromProxy(const tcp::endpoint& peer) const {
    return !proxy.empty() && peer.address().to_string() == proxy;
  }
  // The address key a request is counted under: its connection's, or
  // behind the proxy, the phone's own as the proxy's X-Forwarded-For entry
  // names it.
  std::string clientKey(const tcp::endpoint& peer, const http::request<http::empty_body>& request) const {
    if (!fromProxy(peer)) return AddressKey(peer.address());
    std::string forwarded;
    for (auto [at, end] = request.equal_range("X-Forwarded-For"); at != end; ++at)
      forwarded += (forwarded.empty() ? "" : ",") + std::string(at->value());
    beast::error_code ignored;
    const std::string client = ClientAddress(peer.address().to_string(), proxy, forwarded);
    return AddressKey(asio::ip::make_address(client, ignored));
  }
  void makeRoom();
  void tellAll();
  int seatlessFrom(const std::string& addressKey);
  std::shared_ptr<SocketSession> oldestSeatless(const std::string& addressKey);
  bool closeOldestSeatless();
  void sayGoodbye();
  void waitForGoodbyes(Clock::time_point until);

  // What the sessions' destructors touch, declared before the io_context,
  // which destroys the sessions it still holds: so it outlives them.
  bool stopping = false;
  int openSockets = 0;
  std::list<std::weak_ptr<HttpSession>> waiting;  // not shown the secret yet, oldest first
  std::map<uint64_t, std::weak_ptr<SocketSession>> sockets;
  std::list<std::weak_ptr<SocketSession>> closing;  // told to go, oldest first
  std::optional<PlayersRoom> room;

  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer acceptPause;
  asio::steady_timer quitTimer;
  int socketCap;
  std::optional<PublicAddress> publicAddress;  // --phones-url
  std::string proxy;                           // --phones-proxy, as the system writes it
  std::string secretPath;
  std::string origin;
  std::string hostHeader;  // HOST:PORT as the browser sends it
  std::string address;
  std::map<std::string, TokenBucket> connectionsFrom;
  const std::string page = KeypadPageOf(KeypadPage);
  std::thread thread;
  std::atomic<bool> tellQueued{false};
  uint64_t nextId = 1;
};

namespace {

bool SameText(const std::string& a, beast::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;  // the whole length compared, whatever differs
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// How a connection is closed: a phone told to go may answer the close; one
// that broke the rules is not waited for.
enum class Goodbye { Polite, Misbehaved };

}  // namespace

// A WebSocket that showed the secret: a phone, seated or not.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
 public:
  SocketSession(PhoneServer::Impl& server, tcp::socket socket, SocketTicket ticket, uint64_t id,
                std::string addressKey)
      : server_(server),
        ws_(std::move(socket)),
        closeTimer_(server.ioc),
        claimTimer_(server.ioc),
        id_(id),
        addressKey_(std::move(addressKey)),
        messages_(MessagesPerSecond, MessageBurst),
        controlFrames_(ControlFramesPerSecond, ControlFrameBurst) {
    ws_.next_layer().ticket = std::move(ticket);
  }

  ~SocketSession() {
    if (!server_.stopping) leave();
  }

  void run(http::request<http::empty_body> request) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = HandshakeTimeout;
    timeouts.idle_timeout = IdleTimeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "Sinometer"); }));
    ws_.read_message_max(MaxMessageBytes);
    ws_.auto_fragment(false);
    const std::weak_ptr<SocketSession> weak = weak_from_this();
    ws_.next_layer().rate_policy().overRate = [this, weak] { misbehaved(weak, "too much data"); };
    ws_.control_callback([this, weak](websocket::frame_type kind, beast::string_view) {
      if (!controlFrames_.take()) misbehaved(weak, kind == websocket::frame_type::close ? "too many closes" : "too many pings");
    });
    // Counted among its address's seatless sockets from now on.
    if (server_.seatlessFrom(addressKey_) >= MaxSeatlessPerAddress)
      if (auto oldest = server_.oldestSeatless(addressKey_))
        oldest->closeWith(websocket::close_code::try_again_later, "too many phones at one address", Goodbye::Polite);
    server_.sockets[id_] = weak_from_this();
    noteSeat(false);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
  }

  void tell() {
    dirty_ = true;
    if (!writing_ && accepted_) writeNext();
  }

  void closeWith(websocket::close_code code, const std::string& reason, Goodbye how) {
    if (closing_ || shut_) return;
    closing_ = true;
    closeReason_ = websocket::close_reason(code, reason);
    claimTimer_.cancel();
    leave();
    server_.closing.remove_if([](const std::weak_ptr<SocketSession>& w) { return w.expired(); });
    server_.closing.push_back(weak_from_this());
    closeTimer_.expires_after(how == Goodbye::Misbehaved ? Clock::duration(MisbehavedGrace) : CloseGrace);
    closeTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->shut();
    });
    if (!accepted_) return shut();  // no close frame before the handshake's answer
    if (!writing_) startClose();
  }

  // The socket closed now, whatever is under way on it.
  void shut() {
    if (shut_) return;
    shut_ = true;
    closeTimer_.cancel();
    claimTimer_.cancel();
    beast::get_lowest_layer(ws_).closeNow();
    leave();
  }

  // Seatless, open, and not told to go: counted against its address.
  bool seatless() const { return !seated_ && !closing_ && !shut_; }
  const std::string& addressKey() const { return addressKey_; }

 private:
  // Told from inside the stream: the close is made on the server's next turn.
  void misbehaved(const std::weak_ptr<SocketSession>& weak, const char* reason) {
    asio::post(server_.ioc, [weak, reason] {
      if (auto self = weak.lock()) self->closeWith(websocket::close_code::policy_error, reason, Goodbye::Misbehaved);
    });
  }

  void onAccept(beast::error_code ec) {
    if (ec) return shut();
    if (closing_) return;
    accepted_ = true;
    tell();
    read();
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // Beast has already answered an oversized or broken frame with its
      // close code; the socket is closed.
      return shut();
    }
    if (closing_) return;
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!ws_.got_text()) return closeWith(websocket::close_code::unknown_data, "text messages only", Goodbye::Misbehaved);
    if (!messages_.take()) return closeWith(websocket::close_code::policy_error, "too many messages", Goodbye::Misbehaved);
    std::string reason;
    const std::optional<PhoneMessage> message = ReadPhoneMessage(text, reason);
    if (!message) return closeWith(websocket::close_code::policy_error, reason, Goodbye::Misbehaved);
    if (message->kind == PhoneMessage::Claim) {
      uint64_t replaced = 0;
      const ClaimResult result =
          server_.room->claim(id_, message->player, message->key, RandomToken(RoomSecretBytes), &replaced);
      if (result == ClaimResult::Claimed) noteSeat(true);
      if (replaced != 0) {
        auto it = server_.sockets.find(replaced);
        if (it != server_.sockets.end())
          if (auto old = it->second.lock()) {
            old->noteSeat(false);
            old->closeWith(websocket::close_code::normal, "this player came back on another connection",
                           Goodbye::Polite);
          }
      }
      if (result != ClaimResult::Claimed) tell();
    } else if (!server_.room->answer(id_, message->question, message->yes)) {
      tell();  // ignored: the phone is shown where the game stands
    }
    read();
  }

  void writeNext() {
    if (closing_) return startClose();
    if (!dirty_ || shut_) return;
    dirty_ = false;
    const PhoneView view = server_.room->view(id_);
    noteSeat(view.you != 0);  // the host may have freed it
    const bool first = !introduced_;
    introduced_ = true;
    out_ = PhoneViewJson(view, first ? &server_.room->address() : nullptr,
                         first ? &server_.room->code() : nullptr);
    writing_ = true;
    ws_.text(true);
    ws_.async_write(asio::buffer(out_), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->writing_ = false;
      if (ec) return self->shut();
      self->writeNext();
    });
  }

  void startClose() {
    if (closeStarted_ || shut_) return;
    closeStarted_ = true;
    ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->shut(); });
  }

  // Whether the connection holds a seat; one without has ClaimTimeout to
  // claim one.
  void noteSeat(bool seated) {
    if (seated == seated_ && (seated || claimTimerSet_)) return;
    seated_ = seated;
    claimTimerSet_ = !seated;
    if (seated) {
      claimTimer_.cancel();
      return;
    }
    claimTimer_.expires_after(ClaimTimeout);
    claimTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      if (ec) return;
      if (auto self = weak.lock())
        if (!self->seated_)
          self->closeWith(websocket::close_code::try_again_later, "no player was chosen in time", Goodbye::Polite);
    });
  }

  void leave() {
    if (left_) return;
    left_ = true;
    seated_ = false;
    server_.sockets.erase(id_);
    server_.room->leave(id_);
  }

  PhoneServer::Impl& server_;
  websocket::stream<PhoneStream> ws_;
  asio::steady_timer closeTimer_;
  asio::steady_timer claimTimer_;
  beast::flat_buffer buffer_;
  uint64_t id_;
  std::string addressKey_;
  TokenBucket messages_;
  TokenBucket controlFrames_;
  std::string out_;
  websocket::close_reason closeReason_;
  bool dirty_ = false;
  bool writing_ = false;
  bool introduced_ = false;
  bool closing_ = false;
  bool closeStarted_ = false;
  bool shut_ = false;
  bool left_ = false;
  bool seated_ = false;
  bool claimTimerSet_ = false;
  bool accepted_ = false;  // the handshake done: views may be written
};

// A connection that has not shown the secret yet: one request, read whole
// within the time and size allowed, then the page, the WebSocket, or the
// refusal.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(PhoneServer::Impl& server, tcp::socket socket, SocketTicket ticket)
      : server_(server), stream_(std::move(socket)), ticket_(std::move(ticket)) {}

  void run() {
    parser_.emplace();
    parser_->header_limit(MaxHeaderBytes);
    parser_->body_limit(0);
    stream_.expires_after(HeaderTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
  }

  // Dropped for a newer connection when the server is full, or done.
  void drop() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
    ticket_.release();
  }

 private:
  // The request is the page's or its WebSocket's, at the room's host, from
  // no other origin, with each of those headers once.
  bool fromTheRoom(const http::request<http::empty_body>& request) const {
    if (request.count(http::field::host) != 1 || request.count(http::field::origin) > 1) return false;
    // Behind a proxy, the public host, with its port or without (nginx's
    // $host has none).
    if (server_.publicAddress)
      return NamesPublicHost(*server_.publicAddress, std::string(request[http::field::host]));
    return SameText(server_.hostHeader, request[http::field::host]);
  }

  void onRead(beast::error_code ec) {
    // Headers too slow or cut off are dropped; any other fault is refused
    // like every wrong request.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::operation_aborted)
      return drop();
    if (ec) return respond(http::status::not_found, "Not found\n", "text/plain; charset=utf-8");
    http::request<http::empty_body> request = parser_->release();
    beast::error_code ignored;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(ignored);
    if (ignored) return drop();
    clientKey_ = server_.clientKey(peer, request);
    if (server_.fromProxy(peer) && !server_.newConnectionAllowed(clientKey_)) return drop();
    const beast::string_view target = request.target();
    if (!fromTheRoom(request)) {
    } else if (request.method() == http::verb::get && websocket::is_upgrade(request)) {
      if (SameText(server_.secretPath + "ws", target) && SameText(server_.origin, request[http::field::origin]) &&
          request[http::field::sec_websocket_version] == "13" &&
          request.count(http::field::sec_websocket_key) == 1) {
        stream_.expires_never();
        const uint64_t id = server_.nextId++;
        // Behind the proxy, the phone's own address, as the proxy names it.
        std::make_shared<SocketSession>(server_, stream_.release_socket(), std::move(ticket_), id, clientKey_)
            ->run(std::move(request));
        return;
      }
    } else if (request.method() == http::verb::get && SameText(server_.secretPath, target)) {
      return respond(http::status::ok, server_.page.c_str(), "text/html; charset=utf-8");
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
    // 'self' covers the page's WebSocket, ws or wss, at the page's own host
    // (behind the proxy, wss at the public host).
    if (status == http::status::ok)
      response->set("Content-Security-Policy",
                    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
                    "img-src data:; connect-src 'self'");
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
  SocketTicket ticket_;
  std::string clientKey_;  // the address it is counted under, once its headers are read
  beast::flat_buffer buffer_{MaxHeaderBytes};
  std::optional<http::request_parser<http::empty_body>> parser_;
};

void PhoneServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    onAccept(ec, std::move(socket));
  });
}

bool PhoneServer::Impl::newConnectionAllowed(const std::string& addressKey) {
  if (connectionsFrom.size() > RememberedAddresses)
    for (auto it = connectionsFrom.begin(); it != connectionsFrom.end();)
      it = it->second.full() ? connectionsFrom.erase(it) : std::next(it);
  auto it = connectionsFrom.try_emplace(addressKey, ConnectionsPerSecond, ConnectionBurst).first;
  return it->second.take();
}

void PhoneServer::Impl::makeRoom() {
  while (!closing.empty()) {
    std::shared_ptr<SocketSession> going = closing.front().lock();
    closing.pop_front();
    if (going) return going->shut();
  }
  waiting.remove_if([](const std::weak_ptr<HttpSession>& w) { return w.expired(); });
  if (!waiting.empty()) {
    if (auto oldest = waiting.front().lock()) oldest->drop();
    waiting.pop_front();
    return;
  }
  closeOldestSeatless();
}

int PhoneServer::Impl::seatlessFrom(const std::string& addressKey) {
  int n = 0;
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock())
      if (s->seatless() && s->addressKey() == addressKey) ++n;
  return n;
}

std::shared_ptr<SocketSession> PhoneServer::Impl::oldestSeatless(const std::string& addressKey) {
  // The ids grow with every connection: the first found is the oldest.
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock())
      if (s->seatless() && s->addressKey() == addressKey) return s;
  return nullptr;
}

// The oldest seatless socket of the address that has the most, closed now.
bool PhoneServer::Impl::closeOldestSeatless() {
  std::map<std::string, int> counts;
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock())
      if (s->seatless()) ++counts[s->addressKey()];
  if (counts.empty()) return false;
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  std::shared_ptr<SocketSession> oldest = oldestSeatless(most->first);
  if (!oldest) return false;
  oldest->closeWith(websocket::close_code::try_again_later, "the room is full", Goodbye::Polite);
  oldest->shut();
  return true;
}

void PhoneServer::Impl::onAccept(beast::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || stopping) return;
  if (ec) {
    // Out of descriptors or memory: the connections wait in the queue
    // rather than the server spinning on them.
    acceptPause.expires_after(AcceptRetryDelay);
    acceptPause.async_wait([this](beast::error_code e) {
      if (!e) accept();
    });
    return;
  }
  beast::error_code ignored;
  const tcp::endpoint peer = socket.remote_endpoint(ignored);
  // The proxy's connections are counted once their headers name the phone.
  if (ignored || (!fromProxy(peer) && !newConnectionAllowed(AddressKey(peer.address())))) {
    socket.close(ignored);
    return accept();
  }
  socket.set_option(tcp::no_delay(true), ignored);
  waiting.remove_if([](const std::weak_ptr<HttpSession>& w) { return w.expired(); });
  if (openSockets >= socketCap) makeRoom();
  if (openSockets < socketCap) {
    auto session = std::make_shared<HttpSession>(*this, std::move(socket), SocketTicket(openSockets));
    waiting.push_back(session);
    session->run();
  } else {
    socket.close(ignored);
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

// The game has ended: no new connections, and every phone is told so.
void PhoneServer::Impl::sayGoodbye() {
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptPause.cancel();
  for (auto& w : waiting)
    if (auto s = w.lock()) s->drop();
  waiting.clear();
  std::vector<std::shared_ptr<SocketSession>> all;
  for (auto& [id, weak] : sockets)
    if (auto s = weak.lock()) all.push_back(s);
  for (auto& s : all) s->closeWith(websocket::close_code::going_away, "the game has ended", Goodbye::Polite);
  waitForGoodbyes(Clock::now() + QuitGrace);
}

void PhoneServer::Impl::waitForGoodbyes(Clock::time_point until) {
  if (openSockets == 0 || Clock::now() >= until) return ioc.stop();
  quitTimer.expires_after(QuitPoll);
  quitTimer.async_wait([this, until](beast::error_code) { waitForGoodbyes(until); });
}

namespace {

// The soft limit on open files raised to the hard one where it is lower
// (or, with no hard limit, to FileLimitWanted); the limit then in force.
rlim_t RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? std::max(limit.rlim_cur, FileLimitWanted) : limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

}  // namespace

std::unique_ptr<PhoneServer> PhoneServer::Start(const PhoneOptions& options, std::string& error) {
  std::optional<PublicAddress> publicAddress;
  if (!options.publicUrl.empty()) {
    publicAddress.emplace();
    if (!ParsePublicAddress(options.publicUrl, *publicAddress, error)) return nullptr;
  }
  std::string proxy;
  if (!options.proxy.empty()) {
    if (!publicAddress) {
      error = "sinometer: --phones-proxy= names the proxy in front of --phones-url=; give that address too";
      return nullptr;
    }
    if (!ParseProxyAddress(options.proxy, proxy, error)) return nullptr;
  }
  PhoneListen where;
  if (publicAddress && options.listen.empty()) {
    where.host = ProxiedHost;
    where.port = DefaultPhonePort;
  } else if (!ParsePhoneListen(options.listen, where, error)) {
    return nullptr;
  }
  const rlim_t files = RaiseFileLimit();
  const int cap = static_cast<int>(std::clamp<rlim_t>(files / FileLimitShare, 1, MaxConnections));
  std::unique_ptr<Impl> impl;
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(where.host), where.port);
    impl = std::make_unique<Impl>(where.host, where.port, endpoint, cap, publicAddress, proxy);
  } catch (const boost::system::system_error& e) {
    error = ListenError(where.host, where.port, e.code().value());
    return nullptr;
  }
  if (!JoinScreenHolds(impl->address, impl->room->code())) {
    error = TooLongForTheJoinScreen(impl->address);
    return nullptr;
  }
  Impl* raw = impl.get();
  raw->room->setTellPhones([raw] {
    if (!raw->tellQueued.exchange(true)) asio::post(raw->ioc, [raw] { raw->tellAll(); });
  });
  raw->accept();
  raw->thread = std::thread([raw] {
    pthread_setname_np(pthread_self(), "snm-phones");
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
  Impl* raw = impl_.get();
  asio::post(raw->ioc, [raw] { raw->sayGoodbye(); });
  if (impl_->thread.joinable()) impl_->thread.join();
  // The sessions still held by the handlers go with the io_context; they
  // tell the room nothing more.
  impl_->stopping = true;
}

PlayersRoom& PhoneServer::room() { return *impl_->room; }

}  // namespace snm
