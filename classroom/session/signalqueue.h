#pragma once
// signalqueue: the WebRTC signalling requests of one transport (phase reads and writes, description and
// candidate texts, peer slots). The service's client keeps one answer per kind of request, so two peers
// asking at once would read each other's answers: here one request is in flight at a time and its answer
// goes to the peer that asked.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "engine/core/values.h"

class xyz;

class signalqueue {
public:
    enum class Kind { GetPhase, SetPhase, StoreText, ReadText, AllocatePeer, FreePeer };
    struct Answer {
        std::string text;                // a text answer ("*OKI*…", or an error)
        std::optional<eng::Bytes> bytes;  // a binary answer (a stored text read back)
    };
    struct Request {
        Kind kind = Kind::GetPhase;
        std::string session, peer;  // the session number, the peer slot + 1
        std::string arg;            // the phase written, or the text's type ("1" … "4")
        std::string text;           // the text stored
        int owner = -1;             // who asked (the peer's slot); its answer goes back to it
        std::function<void(const Answer&)> done;
    };
    // Where requests go: the service's client, or a fake in tests.
    class Service {
    public:
        virtual ~Service() = default;
        virtual void start(const Request& r) = 0;
        // The answer once the request started last has one.
        virtual std::optional<Answer> finished(Kind k) = 0;
    };
    // The service's client (slots 35 … 40).
    class XyzService : public Service {
    public:
        explicit XyzService(xyz& x) : x_(x) {}
        void start(const Request& r) override;
        std::optional<Answer> finished(Kind k) override;

    private:
        xyz& x_;
    };

    static constexpr std::int32_t kGiveUpMs = 15000;  // an answer that never comes frees the queue

    explicit signalqueue(Service* s) : service_(s) {}
    void push(Request r);
    // One call per pass: takes the answer in flight, or starts the next request.
    void step(std::int32_t nowms);
    // A peer closed: its requests are dropped and an answer in flight for it is thrown away.
    void forget(int owner);
    // Whether that peer has a request of that kind queued or in flight.
    bool busy(int owner, Kind k) const;
    std::size_t size() const { return queue_.size() + (inflight_ ? 1 : 0); }

private:
    Service* service_;
    std::deque<Request> queue_;
    std::optional<Request> inflight_;
    std::int32_t since_ = 0;
};
