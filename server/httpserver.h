#pragma once
// A small HTTP/1.1 server on POSIX sockets for the local web service: one thread, poll() over the
// listening socket and the open connections, one request per connection (Connection: close).
// Everything a client can make it hold is bounded (HttpLimits): the header block, the body, the bytes of
// all connections together, the number of connections, and the time a request may take without progress.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vsrv {

using Bytes = std::vector<std::uint8_t>;

struct HttpRequest {
    std::string method, target, path, query;
    std::string peer;  // the client's address
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    std::optional<std::string> header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool headOnly = false;  // a HEAD answer: the body's length is announced, the body not sent
};

// A parsed form: query or URL-encoded or multipart fields, and at most the file parts by field name.
struct Form {
    std::map<std::string, std::string> fields;
    struct File {
        std::string fileName, contentType;
        Bytes data;
    };
    std::map<std::string, File> files;
};

// Decodes "a=b&c=d" (+ for space, %XX); false on a malformed escape.
bool parseUrlEncoded(const std::string& s, std::map<std::string, std::string>& out);
// Parses a multipart/form-data body with the boundary of its Content-Type; false when malformed.
bool parseMultipart(const std::string& contentType, const std::string& body, Form& out);
// The fields of a request: query, then the body by its content type.
bool parseForm(const HttpRequest& r, Form& out);

struct HttpLimits {
    std::size_t maxHeader = std::size_t(64) << 10;  // request line and headers, the blank line included
    std::size_t maxBody = std::size_t(64) << 20;
    std::size_t maxUnsignedBody = std::size_t(16) << 10;  // a request from a client without a session
    std::size_t maxHeld = std::size_t(256) << 20;   // bytes held for all connections together
    // Shares of maxHeld, so that no one kind of client holds it all: requests above smallRequest together
    // leave 1/8 free for the small ones; requests without a session hold at most 1/4; one address 1/2.
    std::size_t smallRequest = std::size_t(64) << 10;
    // A connection must move this many bytes (in or out) in every window, or finish, or it is closed.
    std::int64_t windowMs = 10000;
    std::size_t minBytesPerWindow = 16384;
    std::size_t maxConnections = 0;  // 0: the open-file limit less a reserve
};

class HttpServer {
public:
    // A handler answers at once, or returns nothing and later calls finish() with the ticket current()
    // gave it while it ran.
    using Handler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    // Whether a request whose headers have arrived (no body yet) comes from a signed-in client.
    using Admit = std::function<bool(const HttpRequest& head)>;
    explicit HttpServer(Handler h, HttpLimits limits = {}) : handler_(std::move(h)), limits_(limits) {}
    ~HttpServer();
    // Listens on 127.0.0.1:port (0 picks a free port). Returns the port, or -1. Raises the soft open-file
    // limit to the hard one and sizes the connection cap below it.
    int listen(int port);
    // Serves until stop() (from a signal handler or another thread: it only sets a flag).
    void run();
    void stop() { stopping_ = true; }

    std::uint64_t current() const { return current_; }
    void finish(std::uint64_t ticket, const HttpResponse& r);
    // Called on every turn of the loop (deferred work completes here); while it returns true the loop
    // polls with a short timeout.
    void setTick(std::function<bool()> tick) { tick_ = std::move(tick); }
    // Without it every client counts as signed in.
    void setAdmit(Admit admit) { admit_ = std::move(admit); }
    // A whole request asking for a WebSocket upgrade: returns 0 when it took the socket (the server
    // forgets the connection without closing it), a status to refuse with, or -1 to serve it as usual.
    using Upgrade = std::function<int(const HttpRequest& r, int fd)>;
    void setUpgrade(Upgrade upgrade) { upgrade_ = std::move(upgrade); }
    std::size_t maxConnections() const { return maxConns_; }
    std::size_t held() const { return held_; }

private:
    struct Conn {
        int fd = -1;
        std::uint64_t id = 0;
        std::string peer;
        std::string in, out;
        std::size_t sent = 0;
        std::size_t reserved = 0;  // bytes counted against the budget for this connection
        std::size_t need = 0;      // whole request size once the headers are read (0 before)
        bool trusted = false;      // signed in, known once the headers are read
        bool countedLarge = false, countedUnsigned = false;  // the shares `reserved` is counted in
        bool responding = false;
        bool waiting = false;      // the handler answers later
        std::int64_t windowStart = 0, lastProgress = 0;
        std::size_t moved = 0;     // bytes moved since windowStart
    };
    // Returns true when a whole request is in c.in (and fills req); sets bad for a malformed one.
    bool parse(Conn& c, HttpRequest& req, bool& bad, int& badStatus);
    void respond(Conn& c, const HttpResponse& r);
    void refuse(Conn& c, int status);
    void closeConn(Conn& c);
    void account(Conn& c, std::size_t bytes);
    // Whether `more` bytes of c fit the budget and its shares; else what is full, for makeRoom.
    enum class Full { None, Total, Large, Unsigned, Address };
    Full wouldOverflow(const Conn& c, std::size_t more) const;
    // Closes (413) the largest unfinished request of the full share, when it holds more than c would,
    // until c's bytes fit; false when c itself is the one to refuse.
    bool makeRoom(Conn& c, std::size_t more);
    bool large(const Conn& c) const { return !c.responding && c.need > limits_.smallRequest; }
    bool evictIdle();

    Handler handler_;
    HttpLimits limits_;
    std::size_t maxConns_ = 1000;
    std::size_t held_ = 0, heldLarge_ = 0, heldUnsigned_ = 0;
    std::map<std::string, std::size_t> heldBy_;  // by client address
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};  // lock-free: safe from a signal handler and from another thread
    std::vector<Conn> conns_;
    std::uint64_t nextId_ = 1, current_ = 0;
    std::int64_t listenPausedUntil_ = 0;  // out of descriptors: the listener waits for one to free
    std::function<bool()> tick_;
    Admit admit_;
    Upgrade upgrade_;
};

}  // namespace vsrv
