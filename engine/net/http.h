#pragma once
// HTTP requests polled from the frame loop: libcurl's multi interface, no threads of our own. Many requests
// may be in flight; each is reached by its id until its response is taken. Cookies are kept per client.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/values.h"
#include "engine/core/world.h"

namespace eng::net {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The one file field of a multipart form.
struct HttpFile {
    std::string field = "bindata";
    std::string fileName = "bindata";
    std::string contentType = "application/octet-stream";
    Bytes data;  // may be empty
};

struct HttpRequest {
    enum class Method { Get, Head, Post };
    Method method = Method::Get;
    std::string url;
    Fields fields;                // POST text fields: URL-encoded, or multipart when a file is given
    std::optional<HttpFile> file;
    double timeoutSeconds = 0;    // 0: none
    Fields headers;               // extra request headers
};

struct HttpResponse {
    bool completed = false;  // an HTTP answer arrived (false: no connection, time-out, cancelled)
    std::string error;       // transport error text when not completed
    int status = 0;
    Fields headers;          // in order received; names as sent
    Bytes body;
    std::optional<std::string> header(std::string_view name) const;  // case-insensitive, last one
    std::int64_t contentLength() const;                              // -1 when absent
    bool ok() const { return completed && status >= 200 && status < 300; }
    std::string text() const { return std::string(body.begin(), body.end()); }
};

using RequestId = std::uint64_t;  // 0 is never an id

// What the server client needs of HTTP; tests put a fake behind it.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual RequestId start(HttpRequest request) = 0;
    virtual void poll() = 0;  // advances every transfer without blocking
    virtual bool finished(RequestId id) const = 0;
    // The response of a finished request (and forgets it); none while in flight or for an unknown id.
    virtual std::optional<HttpResponse> take(RequestId id) = 0;
    virtual void cancel(RequestId id) = 0;  // drops the request; its response never comes
    virtual float progress(RequestId id) const = 0;  // 0..1 of the bytes known to move
};

class HttpClient : public HttpTransport {
public:
    HttpClient();
    ~HttpClient() override;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    RequestId start(HttpRequest request) override;
    void poll() override;
    bool finished(RequestId id) const override;
    std::optional<HttpResponse> take(RequestId id) override;
    void cancel(RequestId id) override;
    float progress(RequestId id) const override;

    std::size_t inFlight() const;
    // Largest body kept; a longer answer fails with an error instead of filling memory.
    void setMaxBodyBytes(std::size_t n);
    // Blocks until the request finishes or timeoutMs pass (tools and tests; the app polls instead).
    bool wait(RequestId id, int timeoutMs);
    // The cookies this client holds, in Netscape cookie-file lines.
    std::vector<std::string> cookies() const;
    void clearCookies();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The world's HTTP client, polled at the start of every frame.
class HttpService : public Service {
public:
    explicit HttpService(World&) {}
    HttpClient& client() { return client_; }
    void beginFrame() override { client_.poll(); }

private:
    HttpClient client_;
};

// application/x-www-form-urlencoded form of one value.
std::string urlEncode(std::string_view s);

}  // namespace eng::net
