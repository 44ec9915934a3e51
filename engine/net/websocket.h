#pragma once
// A WebSocket client polled from the frame loop, no threads of its own: "ws://host:port[/path]" over a
// non-blocking TCP socket (no TLS), the opening handshake checked against its accept key, text and binary
// messages (fragments joined), pings answered, the closing handshake. Every event is delivered from
// poll(), so on the thread that polls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/values.h"

namespace eng::net {

class WebSocket {
public:
    enum class State { Closed, Connecting, Handshake, Open, Closing };

    WebSocket() = default;
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    std::function<void()> onOpen;
    std::function<void(const Bytes& data, bool text)> onMessage;
    // The connection ended (refused, handshake refused, closed by either side, broken); once per connect.
    std::function<void(const std::string& reason)> onClose;

    // Starts connecting; false (nothing started) for an address that is not a plain ws:// one.
    bool connect(const std::string& url, std::string& error);
    void poll();
    // Queued as one frame; false unless open.
    bool send(const Bytes& data, bool text = false);
    bool sendText(const std::string& s) { return send(Bytes(s.begin(), s.end()), true); }
    // Starts the closing handshake (an open socket) or drops the connection (otherwise).
    void close();
    State state() const { return state_; }
    // Largest message kept; a longer one ends the connection (1009) instead of filling memory.
    void setMaxMessageBytes(std::size_t n) { maxMessage_ = n; }
    // Header lines sent with the opening handshake ("Cookie: ...", "Origin: ..."), for the next connect;
    // a line holding a line break is left out.
    void setHandshakeHeaders(std::vector<std::string> lines) { extraHeaders_ = std::move(lines); }

    // The handshake's accept value for a key (base64 of the SHA-1 of key + the protocol's GUID).
    static std::string acceptKey(const std::string& key);

private:
    void fail(const std::string& reason);
    void flush();
    void readFrames();
    void queueFrame(std::uint8_t opcode, const std::uint8_t* data, std::size_t n);

    int fd_ = -1;
    State state_ = State::Closed;
    std::string host_, path_, key_;
    std::vector<std::string> extraHeaders_;
    Bytes out_, in_, message_;
    int messageOpcode_ = 0;
    std::size_t maxMessage_ = std::size_t(16) << 20;
    double closingSince_ = 0;
    std::size_t need_ = 0;  // bytes the first unread frame needs, once its head is known
};

}  // namespace eng::net
