#pragma once
// The multi-user session relay: WebSocket connections handed over by the HTTP server after an upgrade
// request on "/relay", served on a thread and io_context of their own. A master opens a relay session;
// clients join one of its slots; data frames go unchanged from the master to the session's joined
// clients, key frames unchanged from a client to its master (its own slot only), probes back to the sender.
// Who may open or join comes from RelayGrants (the web service's sessions and slots).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/httpserver.h"
#include "server/relaygrants.h"

namespace vsrv {

struct RelayLimits {
    std::size_t maxFrame = std::size_t(1) << 20;     // a longer message ends its connection
    std::size_t maxConnections = 512;
    std::size_t maxQueued = std::size_t(8) << 20;    // bytes waiting for one slow reader, then it is dropped
    int idleSeconds = 30;                            // a peer that answers no ping for this long is gone
};

class Relay {
public:
    Relay(RelayGrants& grants, RelayLimits limits = {});
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    void start();
    void stop();
    // Takes over a connection whose upgrade request has been read (fd is the relay's from now on). The
    // sign-in session is the caller's, checked by the service. False when full: fd is left to the caller.
    bool adopt(int fd, const HttpRequest& head, const std::string& sidHash, bool password);
    std::size_t connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vsrv
