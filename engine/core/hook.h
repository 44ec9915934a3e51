#pragma once
// Hook<Sig>: an ordered multicast of handlers, the way devices attach behaviour to msystem and msubsystem.
//  - handlers run in the order added; a by-reference argument is seen (and may be changed) by the next one;
//  - invoke() of a hook with a result yields the last handler's result; the owner's wrapper supplies the
//    default when the list is empty (see invokeOr);
//  - add() returns an id that remove() takes; remove() of one handler leaves the others in place. A handler
//    removed while the hook runs is skipped if it has not run yet; one added while it runs waits for the next
//    invocation.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace eng {

using HookId = std::uint32_t;

template <class Sig>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
public:
    using Handler = std::function<R(Args...)>;

    HookId add(Handler h) {
        HookId id = ++lastId_;
        entries_.push_back({id, std::move(h)});
        return id;
    }
    bool remove(HookId id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->id == id) {
                it->id = 0;  // marked; swept after the current invocation
                if (depth_ == 0) sweep();
                return true;
            }
        return false;
    }
    void clear() {
        for (auto& e : entries_) e.id = 0;
        if (depth_ == 0) sweep();
    }
    bool empty() const {
        for (auto& e : entries_)
            if (e.id) return false;
        return true;
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (auto& e : entries_) n += e.id != 0;
        return n;
    }

    // Runs every handler; returns the last result, or nothing when the list is empty.
    auto invoke(Args... args) {
        if constexpr (std::is_void_v<R>) {
            run([&](Handler& h) { h(std::forward<Args>(args)...); });
        } else {
            std::optional<R> last;
            run([&](Handler& h) { last = h(std::forward<Args>(args)...); });
            return last;
        }
    }
    // The owner's wrapper: the last handler's result, or `fallback` when there is no handler.
    template <class D>
        requires(!std::is_void_v<R>)
    R invokeOr(D&& fallback, Args... args) {
        auto r = invoke(std::forward<Args>(args)...);
        return r ? std::move(*r) : R(std::forward<D>(fallback));
    }

private:
    struct Entry {
        HookId id;  // 0 once removed
        Handler fn;
    };
    template <class F>
    void run(F&& call) {
        ++depth_;
        std::size_t n = entries_.size();  // handlers added now wait for the next invocation
        try {
            for (std::size_t i = 0; i < n; ++i)
                if (entries_[i].id) {
                    Handler h = entries_[i].fn;  // copy: the handler may remove itself
                    call(h);
                }
        } catch (...) {
            if (--depth_ == 0) sweep();
            throw;
        }
        if (--depth_ == 0) sweep();
    }
    void sweep() {
        std::erase_if(entries_, [](const Entry& e) { return e.id == 0; });
    }
    std::vector<Entry> entries_;
    HookId lastId_ = 0;
    int depth_ = 0;
};

}  // namespace eng
