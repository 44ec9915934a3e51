#pragma once
// Resumable routines on C++20 coroutines, resumed once a frame by the world's scheduler.
//
//   eng::Routine blink(Led& led) {
//       while (true) { led.toggle(); co_await eng::WaitSeconds{0.5}; }
//   }
//   world.routines().start(&owner, blink(led));
//
// Rules the system relies on:
//  - start() runs the first step at once, inside start();
//  - `co_await NextFrame{}` resumes in the next frame's pass, `WaitSeconds{s}` once game time has advanced by
//    s, `WaitUntil{pred}` in the first pass in which pred() holds (polled once a pass);
//  - `co_await otherRoutine()` starts the nested routine at once and resumes the caller in the same pass in
//    which the nested one ends (at once if it ends without waiting);
//  - the routines ready in one pass run in start order (FIFO); a routine started during a pass is not resumed
//    in that pass;
//  - stopAll(owner) ends the owner's routines at once without running any more of their code;
//  - an exception leaving a step goes up through the routines that wait for it; at the top it ends the
//    routine and is given to the error handler of start() (by default it is logged).
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct NextFrame {};
struct WaitSeconds {
    double seconds;
};
struct WaitUntil {
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind { None, Frame, Seconds, Until, Nested };
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double seconds = 0;
        std::function<bool()> predicate;
        Handle nested;  // the routine this one waits for (owned by the scheduler once started)
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        struct Simple {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Simple await_transform(NextFrame) {
            wait = WaitKind::Frame;
            return {};
        }
        Simple await_transform(WaitSeconds w) {
            wait = WaitKind::Seconds;
            seconds = w.seconds;
            return {};
        }
        Simple await_transform(WaitUntil w) {
            wait = WaitKind::Until;
            predicate = std::move(w.predicate);
            return {};
        }
        struct NestedAwait {
            promise_type* self;
            bool await_ready() const noexcept { return false; }
            // Suspends the caller; the scheduler sees `nested` and runs it at once.
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() {
                if (self->error) {
                    auto e = self->error;
                    self->error = nullptr;
                    std::rethrow_exception(e);
                }
            }
        };
        NestedAwait await_transform(Routine&& r) {
            wait = WaitKind::Nested;
            nested = r.release();
            return {this};
        }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(o.release()) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.release();
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() { reset(); }
    explicit operator bool() const { return bool(h_); }
    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

using RoutineId = std::uint64_t;
using RoutineErrorHandler = std::function<void(std::exception_ptr)>;

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    ~Scheduler();

    // Runs the routine's first step at once; returns its id (0 when it ended within that step).
    RoutineId start(const void* owner, Routine routine, RoutineErrorHandler onError = {});
    // Ends one routine or every routine of an owner at once; none of their code runs.
    void stop(RoutineId id);
    void stopAll(const void* owner);
    bool running(RoutineId id) const;
    std::size_t count(const void* owner) const;
    std::size_t count() const { return tasks_.size(); }

    // One pass: resumes every ready routine in start order. `frame` is the frame index, `time` game time.
    // Inline (below): the world's frame runs it without a call.
    void pass(std::int64_t frame, double time) {
        setClock(frame, time);
        pass();
    }
    // A pass at the clock last set.
    void pass();
    // Time and frame the scheduler assumes for waits started outside a pass (set by the world each frame).
    void setClock(std::int64_t frame, double time) {
        frame_ = frame;
        time_ = time;
    }

private:
    struct Task {
        RoutineId id;
        const void* owner;
        std::vector<Routine::Handle> stack;  // outermost first; the last one is the one waiting
        RoutineErrorHandler onError;
        Routine::Handle top;                          // stack.back(): read every pass without the vector
        Routine::WaitKind wait = Routine::WaitKind::None;  // top's wait since it last suspended; None once ended
        std::int64_t waitFrame = 0;  // frame in which the innermost routine suspended
        double wakeTime = 0;         // for WaitSeconds
        bool ended = false;
        bool inStep = false;  // its code is on the stack right now: destruction waits until it yields
    };
    // Runs the task until its innermost routine waits or the task ends. Inside a pass the pass's depth
    // already keeps the list whole (no sweep), so the drive's own depth is not kept.
    template <bool InPass>
    void drive(Task& t);
    // What drive does when the innermost routine has ended: true when a caller resumes now.
    bool finishInnermost(Task& t);
    bool ready(const Task& t) const;
    void destroy(Task& t);
    void markEnded(Task& t) {
        if (!t.ended) ++endedTasks_;
        t.ended = true;
        t.wait = Routine::WaitKind::None;
    }
    void sweep();
    [[gnu::cold]] void sweepEnded() { sweep(); }

    std::vector<std::unique_ptr<Task>> tasks_;
    RoutineId nextId_ = 0;
    std::int64_t frame_ = 0;
    double time_ = 0;
    int passDepth_ = 0;
    int driveDepth_ = 0;
    std::size_t endedTasks_ = 0;  // ended and still in tasks_: most passes end none and need no sweep
};

// The usual step of a routine (resume, then a wait) stays in the pass's loop; ends and nested starts go
// out of line.
template <bool InPass>
[[gnu::always_inline]] inline void Scheduler::drive(Task& t) {
    while (t.top) {
        auto h = t.top;
        auto& p = h.promise();
        p.wait = Routine::WaitKind::None;
        t.inStep = true;
        if constexpr (!InPass) ++driveDepth_;
        h.resume();
        if constexpr (!InPass) --driveDepth_;
        t.inStep = false;
        if (t.ended) [[unlikely]] {  // stopped from inside its own step
            destroy(t);
            return;
        }
        if (h.done()) [[unlikely]] {
            if (finishInnermost(t)) continue;
            return;
        }
        if (p.wait == Routine::WaitKind::Frame) [[likely]] {
            t.waitFrame = frame_;
            t.wait = p.wait;
            return;
        }
        switch (p.wait) {
            case Routine::WaitKind::Nested:
                // The nested routine's first step runs now (an empty one: the caller goes on).
                if (auto nested = std::exchange(p.nested, {})) {
                    t.top = nested;
                    t.stack.push_back(nested);
                }
                continue;
            case Routine::WaitKind::Frame:
            case Routine::WaitKind::Until:
                t.waitFrame = frame_;
                t.wait = p.wait;
                return;
            case Routine::WaitKind::Seconds:
                t.waitFrame = frame_;
                t.wakeTime = time_ + p.seconds;
                t.wait = p.wait;
                return;
            case Routine::WaitKind::None:
                // co_await of something the scheduler does not know: treat as "next frame".
                t.waitFrame = frame_;
                p.wait = Routine::WaitKind::Frame;
                t.wait = p.wait;
                return;
        }
    }
    markEnded(t);
}

// Asked for every routine on every pass: kept inside the pass's loop. An ended task waits for nothing.
[[gnu::always_inline]] inline bool Scheduler::ready(const Task& t) const {
    if (t.wait == Routine::WaitKind::Frame) [[likely]]
        return frame_ > t.waitFrame;
    switch (t.wait) {
        case Routine::WaitKind::Frame: return frame_ > t.waitFrame;
        case Routine::WaitKind::Seconds: return frame_ > t.waitFrame && time_ >= t.wakeTime;
        case Routine::WaitKind::Until: {
            auto& p = t.top.promise();
            return !p.predicate || p.predicate();
        }
        default: return false;
    }
}

[[gnu::always_inline]] inline void Scheduler::pass() {
    ++passDepth_;
    // Routines started during this pass wait for the next one; none leaves the list during a pass.
    const std::size_t n = tasks_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Task* t = tasks_[i].get();
        if (ready(*t)) drive<true>(*t);
    }
    --passDepth_;
    if (endedTasks_ != 0) [[unlikely]] sweepEnded();
}

}  // namespace eng
