/*
 * Passes binary frames between a master connection and the clients that joined its session, each
 * in a numbered slot. adopt() takes an upgraded socket on the HTTP server's thread and posts it to
 * the io_context; from there accept, read, handle, send and write run on the relay's one thread.
 * That is why the session map and the connection fields need no lock, while the connection count,
 * touched by both threads, is atomic. A master's data frames go out to its clients, and a client's
 * key frames go back to the master. Every ending passes through gone(), which gives up the slot or
 * closes the session.
 */
#include "server/relay.h"

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <map>
#include <thread>
#include <vector>

namespace vsrv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The frame kinds the relay reads; frames on the wire are little-endian (length, number, kind, ...).
constexpr std::uint32_t kOpen = 0x11223344, kClose = 0x11223366, kJoin = 0x99223344, kLeave = 0x99223345,
                        kData = 0x11224455, kKeys = 0x22224455, kProbe = 0x55554444;
// Sent in place of a relay id when an open is refused, so freshId() must not hand it out as an id.
constexpr std::uint32_t kRefused = 0xFFFFFFFF;
constexpr int kMaxSlots = 8;
constexpr int kKeyCount = 41;

// Does no bounds check: the caller must know that b holds off + 4 bytes. The bytes 44 33 22 11
// give 0x11223344.
std::uint32_t u32(const Bytes& b, std::size_t off) {
    return std::uint32_t(b[off]) | std::uint32_t(b[off + 1]) << 8 | std::uint32_t(b[off + 2]) << 16 |
           std::uint32_t(b[off + 3]) << 24;
}
void put(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// The length counts the payload without the 8 header bytes. A reply with kind and value has length
// 8 and is 16 bytes in all, which puts the kind at offset 8, where handle() reads it.
Bytes frame(std::int32_t number, const Bytes& payload) {
    Bytes f;
    put(f, std::uint32_t(payload.size()));
    put(f, std::uint32_t(number));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

}  // namespace

struct Relay::Impl {
    // Kept alive by the shared_ptr in its pending handlers; sessions hold weak ones, so a
    // connection is freed once its last handler is done. mastered and joined are not set together:
    // an open is refused while joined, a join while mastering.
    struct Conn : std::enable_shared_from_this<Conn> {
        explicit Conn(asio::io_context& io) : ws(io) {}
        websocket::stream<tcp::socket> ws;
        beast::flat_buffer in;
        std::deque<std::shared_ptr<const Bytes>> out;
        // Bytes in out, including the frame being written, which stays counted until its write
        // completes.
        std::size_t queued = 0;
        bool writing = false, gone = false;
        std::string sid;
        bool password = false;
        std::uint32_t mastered = 0;  // relay id this connection opened (0 none)
        std::uint32_t joined = 0;    // relay id of the session joined (0 none)
        int slot = 0;                // slot joined
        std::int32_t number = 0;     // frames the relay sent here
    };
    struct Session {
        std::weak_ptr<Conn> master;
        int slots = 0;
        std::map<int, std::weak_ptr<Conn>> clients;  // by slot
    };

    Impl(RelayGrants& g, RelayLimits l) : grants(g), limits(l), guard(asio::make_work_guard(io)) {}

    RelayGrants& grants;
    RelayLimits limits;
    asio::io_context io;
    // Keeps io.run() from returning while there is no connection to wait for. It is built from io
    // and so must be declared after it.
    asio::executor_work_guard<asio::io_context::executor_type> guard;
    std::thread thread;
    // Raised in adopt() on the HTTP thread, lowered on the relay's thread.
    std::atomic<std::size_t> count{0};
    std::map<std::uint32_t, Session> sessions;  // relay's thread only

    // The HTTP server has already read the upgrade request off the socket, so the handshake is
    // answered from req instead of being read again.
    void accept(std::shared_ptr<Conn> c, std::shared_ptr<http::request<http::empty_body>> req) {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = std::chrono::seconds(10);
        t.idle_timeout = std::chrono::seconds(limits.idleSeconds);
        // With pings a quiet but living peer answers and stays; a dead one runs into the idle
        // timeout, its read fails and gone() clears it up.
        t.keep_alive_pings = true;
        c->ws.set_option(t);
        c->ws.read_message_max(limits.maxFrame);
        c->ws.binary(true);
        c->ws.async_accept(*req, [this, c, req](beast::error_code ec) {
            if (ec) return gone(c);
            read(c);
        });
    }

    // The next read starts after handle() has returned, so the frames of one connection are
    // handled one at a time and in order.
    void read(std::shared_ptr<Conn> c) {
        c->ws.async_read(c->in, [this, c](beast::error_code ec, std::size_t) {
            if (ec) return gone(c);
            auto d = c->in.data();
            Bytes f(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
            c->in.consume(c->in.size());
            handle(c, f);
            // handle() may have ended this very connection, for example when a reply no longer
            // fitted its queue.
            if (!c->gone) read(c);
        });
    }

    void send(const std::shared_ptr<Conn>& c, std::shared_ptr<const Bytes> f) {
        if (c->gone) return;
        if (c->queued + f->size() > limits.maxQueued) {
            // A reader that does not keep up is dropped rather than held in memory.
            end(c);
            return;
        }
        c->queued += f->size();
        c->out.push_back(std::move(f));
        // The stream allows one write at a time; while one is running, its completion picks up the
        // frame queued here.
        if (!c->writing) write(c);
    }
    void reply(const std::shared_ptr<Conn>& c, std::uint32_t kind, std::uint32_t value) {
        Bytes p;
        put(p, kind);
        put(p, value);
        send(c, std::make_shared<const Bytes>(frame(c->number++, p)));
    }
    // Sends the front frame and calls itself on completion until the queue is empty. The handler
    // holds f, so the bytes outlive the asynchronous write.
    void write(std::shared_ptr<Conn> c) {
        if (c->out.empty() || c->gone) {
            c->writing = false;
            return;
        }
        c->writing = true;
        auto f = c->out.front();
        c->ws.async_write(asio::buffer(*f), [this, c, f](beast::error_code ec, std::size_t) {
            c->queued -= f->size();
            if (!c->out.empty()) c->out.pop_front();
            if (ec) return gone(c);
            write(c);
        });
    }

    // Closes a connection from our side; its read then fails and gone() forgets it.
    void end(const std::shared_ptr<Conn>& c) {
        if (c->gone) return;
        beast::error_code ec;
        c->ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        c->ws.next_layer().close(ec);
        // Called directly so that the slot or session is free at once; the handlers of the
        // cancelled operations come here later and return on the gone flag.
        gone(c);
    }

    void gone(const std::shared_ptr<Conn>& c) {
        if (c->gone) return;
        // Set before the calls below, which can lead back to send() or end() for this connection;
        // both then do nothing, and count is lowered once.
        c->gone = true;
        --count;
        if (c->mastered) endSession(c->mastered);
        if (c->joined) leaveSlot(c, true);
        beast::error_code ec;
        c->ws.next_layer().close(ec);
    }

    std::shared_ptr<Conn> masterOf(std::uint32_t relay) {
        auto it = sessions.find(relay);
        return it == sessions.end() ? nullptr : it->second.master.lock();
    }

    // A client leaves its slot; its master gets a key frame with every key released, so keys held by a
    // pupil who was cut off are not held for ever.
    void leaveSlot(const std::shared_ptr<Conn>& c, bool release) {
        auto it = sessions.find(c->joined);
        if (it != sessions.end()) {
            auto cl = it->second.clients.find(c->slot);
            // Erases the entry just when it still points to c, since a newer connection may hold
            // the slot by now.
            if (cl != it->second.clients.end() && cl->second.lock() == c) it->second.clients.erase(cl);
            if (auto m = it->second.master.lock(); m && release) {
                // Same layout as a client's own key frame: kind at offset 8, relay id at 12, slot
                // at 16, key count at 20, then one zero byte per key, 65 bytes in all.
                Bytes p;
                put(p, kKeys);
                put(p, c->joined);
                put(p, std::uint32_t(c->slot));
                put(p, kKeyCount);
                p.resize(p.size() + kKeyCount, 0);
                send(m, std::make_shared<const Bytes>(frame(m->number++, p)));
            }
        }
        c->joined = 0, c->slot = 0;
    }

    // The master closed or dropped: its clients are told by their connection ending.
    void endSession(std::uint32_t relay) {
        auto it = sessions.find(relay);
        if (it == sessions.end()) return;
        // Moved out and erased before the clients are closed, so the loop walks a local map that
        // nothing else changes and lookups of this id already fail.
        Session s = std::move(it->second);
        sessions.erase(it);
        grants.dropRelay(relay);
        // Cleared so that a master which stays connected can open or join again, and its later end
        // does not close the session twice.
        if (auto m = s.master.lock()) m->mastered = 0;
        for (auto& [slot, w] : s.clients)
            if (auto cl = w.lock()) {
                cl->joined = 0, cl->slot = 0;
                end(cl);
            }
    }

    // 0 means "none" in mastered and joined, and kRefused is an answer, so both are skipped, as
    // are ids in use here or in the grants.
    std::uint32_t freshId() {
        for (;;) {
            std::uint32_t id = randombytes_random();
            if (id != 0 && id != kRefused && !sessions.count(id) && !grants.inUse(id)) return id;
        }
    }

    void handle(const std::shared_ptr<Conn>& c, const Bytes& f) {
        // The kind ends at byte 12. Each case below checks for the further fields it reads; a
        // frame that is too short is dropped without a reply and the connection stays open.
        if (f.size() < 12) return;
        const std::uint32_t kind = u32(f, 8);
        switch (kind) {
            case kOpen: {
                if (f.size() < 16) return;
                // Read as signed, so 0xFFFFFFFF becomes -1 and is refused below; a request for 20
                // slots is granted as 8.
                const std::int32_t slots = std::int32_t(u32(f, 12));
                if (!c->password || !grants.isMaster(c->sid) || slots < 1 || c->joined)
                    return reply(c, kOpen, kRefused);
                // Comes after the checks: a refused open leaves the running session as it was, an
                // accepted one replaces it and disconnects its clients.
                if (c->mastered) endSession(c->mastered);
                std::uint32_t id = freshId();
                Session s;
                s.master = c;
                s.slots = std::min<std::int32_t>(slots, kMaxSlots);
                sessions[id] = std::move(s);
                grants.setOwner(id, c->sid);
                c->mastered = id;
                return reply(c, kOpen, id);
            }
            case kClose:
                if (c->mastered) endSession(c->mastered);
                return reply(c, kClose, 0);
            case kJoin: {
                if (f.size() < 20) return;
                const std::uint32_t relay = u32(f, 12);
                const std::int32_t slot = std::int32_t(u32(f, 16));
                auto it = sessions.find(relay);
                // The order matters: the session must be found before its slot count is read.
                // Slots count from 1, and a failed join leaves the slot the connection already has
                // untouched.
                bool ok = it != sessions.end() && !c->mastered && slot >= 1 && slot <= it->second.slots &&
                          grants.mayJoin(relay, slot, c->sid);
                if (ok) {
                    // The same sign-in session coming back takes its slot over from its dead connection.
                    auto held = it->second.clients.find(slot);
                    if (held != it->second.clients.end())
                        if (auto old = held->second.lock(); old && old != c) {
                            // Cleared first so that gone() skips leaveSlot(); a takeover therefore
                            // sends the master no key release.
                            old->joined = 0, old->slot = 0;
                            end(old);
                        }
                    if (c->joined) leaveSlot(c, true);
                    it->second.clients[slot] = c;
                    c->joined = relay, c->slot = slot;
                }
                return reply(c, kJoin, ok ? 0 : 1);
            }
            case kLeave:
                if (f.size() < 20) return;
                if (c->joined) leaveSlot(c, true);
                return reply(c, kLeave, 0);
            case kData: {
                auto it = sessions.find(c->mastered);
                if (!c->mastered || it == sessions.end()) return;
                // One copy of the frame, header included, is shared by the queues of all its
                // receivers.
                auto shared = std::make_shared<const Bytes>(f);
                std::vector<std::shared_ptr<Conn>> to;  // sending may drop a slow client from the map
                for (auto& [slot, w] : it->second.clients)
                    if (auto cl = w.lock()) to.push_back(cl);
                for (auto& cl : to) send(cl, shared);
                return;
            }
            case kKeys: {
                // Only for the slot this connection joined: a pupil drives its own devices only.
                if (!c->joined || f.size() < 24 || u32(f, 12) != c->joined || std::int32_t(u32(f, 16)) != c->slot) return;
                if (auto m = masterOf(c->joined)) send(m, std::make_shared<const Bytes>(f));
                return;
            }
            case kProbe:
                // Echoed byte for byte, with the sender's own number instead of one from
                // c->number.
                return send(c, std::make_shared<const Bytes>(f));
            default:
                return;
        }
    }
};

Relay::Relay(RelayGrants& grants, RelayLimits limits) : impl_(std::make_unique<Impl>(grants, limits)) {}

Relay::~Relay() { stop(); }

void Relay::start() {
    // A second start is ignored. Connections adopted before the first one wait in io until the
    // thread runs.
    if (impl_->thread.joinable()) return;
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

void Relay::stop() {
    if (!impl_->thread.joinable()) return;
    impl_->guard.reset();
    // Makes run() return without waiting for open connections; after the join no handler runs any
    // more. Must not be called on the relay's own thread, which would join itself.
    impl_->io.stop();
    impl_->thread.join();
}

std::size_t Relay::connections() const { return impl_->count; }

bool Relay::adopt(int fd, const HttpRequest& head, const std::string& sidHash, bool password) {
    if (impl_->count >= impl_->limits.maxConnections) return false;
    // Counted here and not in the posted step, so that upgrades arriving before the relay's thread
    // gets to them are already held against the limit.
    ++impl_->count;
    auto req = std::make_shared<http::request<http::empty_body>>();
    req->method(http::verb::get);
    req->target(head.target);
    req->version(11);
    // insert keeps repeated headers as separate fields, where set would replace the earlier one.
    for (const auto& [name, value] : head.headers) req->insert(name, value);
    std::string sid = sidHash;
    asio::post(impl_->io, [this, fd, req, sid, password] {
        auto c = std::make_shared<Impl::Conn>(impl_->io);
        beast::error_code ec;
        c->ws.next_layer().assign(tcp::v4(), fd, ec);
        // The stream did not take the descriptor, so it is closed here, and the count is undone by
        // hand because gone() will not run for this connection.
        if (ec) {
            ::close(fd);
            --impl_->count;
            return;
        }
        c->sid = sid;
        c->password = password;
        // Frames are forwarded as they come: one longer than a TCP segment must not wait for the reader's
        // delayed acknowledgement before its tail leaves.
        c->ws.next_layer().set_option(tcp::no_delay(true), ec);
        impl_->accept(c, req);
    });
    return true;
}

}  // namespace vsrv
