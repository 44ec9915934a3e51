#pragma once
// What the relay lets a connection do, decided by the web service: which sign-in sessions are masters of a
// multi-user session, which relay id a master opened and which session it is bound to, and which sign-in
// session holds each slot. Written on the service's thread, read on the relay's; every call locks.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vsrv {

class RelayGrants {
public:
    using Id = std::int64_t;
    // A password sign-in session that created a multi-user session may open relay sessions.
    void addMaster(const std::string& sidHash) {
        std::lock_guard l(m_);
        masters_.insert(sidHash);
    }
    bool isMaster(const std::string& sidHash) const {
        std::lock_guard l(m_);
        return masters_.count(sidHash) > 0;
    }
    void setOwner(std::uint32_t relay, const std::string& sidHash) {
        std::lock_guard l(m_);
        owners_[relay] = sidHash;
    }
    std::optional<std::string> owner(std::uint32_t relay) const {
        std::lock_guard l(m_);
        auto it = owners_.find(relay);
        if (it == owners_.end()) return std::nullopt;
        return it->second;
    }
    bool inUse(std::uint32_t relay) const {
        std::lock_guard l(m_);
        return owners_.count(relay) > 0;
    }
    void dropRelay(std::uint32_t relay) {
        std::lock_guard l(m_);
        owners_.erase(relay);
        bound_.erase(relay);
    }
    // The service session a relay id serves, set by the master's status requests.
    void bind(std::uint32_t relay, Id session) {
        std::lock_guard l(m_);
        if (owners_.count(relay)) bound_[relay] = session;
    }
    void setHolder(Id session, int slot, const std::string& sidHash) {
        std::lock_guard l(m_);
        holders_[{session, slot}] = sidHash;
    }
    void dropHolder(Id session, int slot) {
        std::lock_guard l(m_);
        holders_.erase({session, slot});
    }
    // The slot of the session that sign-in session holds, if any.
    std::optional<int> heldSlot(Id session, const std::string& sidHash) const {
        std::lock_guard l(m_);
        for (const auto& [k, v] : holders_)
            if (k.first == session && v == sidHash && !sidHash.empty()) return k.second;
        return std::nullopt;
    }
    // Whether the sign-in session holds that slot of the session bound to the relay id.
    bool mayJoin(std::uint32_t relay, int slot, const std::string& sidHash) const {
        std::lock_guard l(m_);
        auto b = bound_.find(relay);
        if (b == bound_.end() || sidHash.empty()) return false;
        auto h = holders_.find({b->second, slot});
        return h != holders_.end() && h->second == sidHash;
    }

private:
    mutable std::mutex m_;
    std::set<std::string> masters_;
    std::map<std::uint32_t, std::string> owners_;
    std::map<std::uint32_t, Id> bound_;
    std::map<std::pair<Id, int>, std::string> holders_;
};

}  // namespace vsrv
