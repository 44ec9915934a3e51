#pragma once
// A small HTTP/1.1 server on POSIX sockets for the local web service: one thread, poll() over the
// listening socket and the open connections, one request per connection (Connection: close).
// Sizes are bounded: header block 64 KiB, body maxBody.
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
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    std::optional<std::string> header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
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

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    explicit HttpServer(Handler h, std::size_t maxBody = std::size_t(64) << 20) : handler_(std::move(h)), maxBody_(maxBody) {}
    ~HttpServer();
    // Listens on 127.0.0.1:port (0 picks a free port). Returns the port, or -1.
    int listen(int port);
    // Serves until stop() (from a signal handler or another thread: it only sets a flag).
    void run();
    void stop() { stopping_ = true; }

private:
    struct Conn {
        int fd = -1;
        std::string in, out;
        std::size_t sent = 0;
        bool responding = false;
        std::int64_t lastActive = 0;
    };
    // Returns true when a whole request is in c.in (and fills req); sets bad for a malformed one.
    bool parse(Conn& c, HttpRequest& req, bool& bad, int& badStatus);
    void respond(Conn& c, const HttpResponse& r);

    Handler handler_;
    std::size_t maxBody_;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};  // lock-free: safe from a signal handler and from another thread
    std::vector<Conn> conns_;
};

}  // namespace vsrv
