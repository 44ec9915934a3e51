/*
 * Passes signalling requests to a service one by one and hands each answer to the callback stored
 * with its request. push() only queues; step() has to be called repeatedly, as it collects the
 * answer, runs the callback and starts the next request. XyzService ties each kind to one answer
 * slot of xyz, which start() causes to be filled and finished() reads and resets.
 */
#include "classroom/session/signalqueue.h"

#include "engine/core/world.h"
#include "storage/xyz.h"

namespace {
int slotOf(signalqueue::Kind k) {
    switch (k) {
        case signalqueue::Kind::GetPhase: return 35;
        case signalqueue::Kind::SetPhase: return 36;
        case signalqueue::Kind::StoreText: return 37;
        case signalqueue::Kind::ReadText: return 38;
        case signalqueue::Kind::AllocatePeer: return 39;
        case signalqueue::Kind::FreePeer: return 40;
    }
    return 35;
}
}  // namespace

void signalqueue::XyzService::start(const Request& r) {
    switch (r.kind) {
        case Kind::GetPhase: x_.getphaseremotesession(r.session, r.peer); break;
        case Kind::SetPhase: x_.setphaseremotesession(r.session, r.peer, std::int32_t(std::strtol(r.arg.c_str(), nullptr, 10))); break;
        case Kind::StoreText: x_.setwrtcidremotesession(r.session, r.peer, r.text, r.arg); break;
        case Kind::ReadText: x_.getwrtcidremotesession(r.session, r.peer, r.arg); break;
        case Kind::AllocatePeer: x_.allocateclientslot(r.session); break;
        case Kind::FreePeer: x_.freeclientslot(r.session, r.peer); break;
    }
}

std::optional<signalqueue::Answer> signalqueue::XyzService::finished(Kind k) {
    const int slot = slotOf(k);
    std::int32_t& phase = x_.phaseref(slot);
    if (phase < 3) return std::nullopt;
    Answer a;
    a.text = x_.answerref(slot);
    // A stored text comes back as bytes (phase 4); an error as a text (phase 3).
    if (k == Kind::ReadText && phase == 4 && xyz::data38) a.bytes = *xyz::data38;
    // phase is a reference into the client, so this marks the answer as taken and a later request
    // of the same kind does not find it again.
    phase = 0;
    return a;
}

void signalqueue::push(Request r) { queue_.push_back(std::move(r)); }

void signalqueue::step(std::int32_t nowms) {
    if (!service_) return;
    if (inflight_) {
        std::optional<Answer> a = service_->finished(inflight_->kind);
        // The timeout becomes an "err" answer, so the asker is still called back. An answer found
        // in the same step wins over it.
        if (!a && eng::Clock::tickDiff(nowms, since_) > kGiveUpMs) a = Answer{"err", std::nullopt};
        if (!a) return;
        // The request is moved out and the slot emptied before the callback runs, so the callback
        // may push a follow-up, which can start in this same step.
        Request done = std::move(*inflight_);
        inflight_.reset();
        if (done.done) done.done(*a);
    }
    if (inflight_ || queue_.empty()) return;
    inflight_ = std::move(queue_.front());
    queue_.pop_front();
    since_ = nowms;
    service_->start(*inflight_);
}

void signalqueue::forget(int owner) {
    for (auto it = queue_.begin(); it != queue_.end();)
        it = it->owner == owner ? queue_.erase(it) : it + 1;
    if (inflight_ && inflight_->owner == owner) inflight_->done = nullptr;  // still waited for, so one stays in flight
}

// After forget() this stays true for a request of that owner in flight, until its answer or the
// timeout arrives.
bool signalqueue::busy(int owner, Kind k) const {
    if (inflight_ && inflight_->owner == owner && inflight_->kind == k) return true;
    for (const Request& r : queue_)
        if (r.owner == owner && r.kind == k) return true;
    return false;
}
