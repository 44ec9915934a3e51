#include "engine/core/routine.h"

#include <algorithm>

#include "engine/core/log.h"

namespace eng {

Scheduler::~Scheduler() {
    for (auto& t : tasks_) destroy(*t);
}

void Scheduler::destroy(Task& t) {
    markEnded(t);
    if (t.inStep) return;  // drive() destroys the frames once the running step has yielded
    for (auto it = t.stack.rbegin(); it != t.stack.rend(); ++it) it->destroy();
    t.stack.clear();
    t.top = {};
}

bool Scheduler::finishInnermost(Task& t) {
    auto h = t.top;
    auto err = h.promise().error;
    h.destroy();
    t.stack.pop_back();
    if (t.stack.empty()) {
        t.top = {};
        markEnded(t);
        if (err) {
            if (t.onError) t.onError(err);
            else {
                try {
                    std::rethrow_exception(err);
                } catch (const std::exception& e) {
                    Log::error(std::string("routine failed: ") + e.what());
                } catch (...) {
                    Log::error("routine failed");
                }
            }
        }
        return false;
    }
    // The caller resumes at once and sees the error, if any, from its co_await.
    t.top = t.stack.back();
    t.top.promise().error = err;
    return true;
}

// Every ready routine of every pass comes through here: the usual step (resume, then a wait) stays in
// the pass's loop; ends and nested starts go out of line.
[[gnu::always_inline]] inline void Scheduler::drive(Task& t) {
    while (t.top) {
        auto h = t.top;
        auto& p = h.promise();
        p.wait = Routine::WaitKind::None;
        t.inStep = true;
        ++driveDepth_;
        h.resume();
        --driveDepth_;
        t.inStep = false;
        if (t.ended) [[unlikely]] {  // stopped from inside its own step
            destroy(t);
            return;
        }
        if (h.done()) [[unlikely]] {
            if (finishInnermost(t)) continue;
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

RoutineId Scheduler::start(const void* owner, Routine routine, RoutineErrorHandler onError) {
    auto h = routine.release();
    if (!h) return 0;
    auto task = std::make_unique<Task>();
    task->id = ++nextId_;
    task->owner = owner;
    task->onError = std::move(onError);
    task->stack.push_back(h);
    task->top = h;
    Task& t = *task;
    tasks_.push_back(std::move(task));
    drive(t);
    RoutineId id = t.ended ? 0 : t.id;
    sweep();
    return id;
}

void Scheduler::pass(std::int64_t frame, double time) {
    frame_ = frame;
    time_ = time;
    ++passDepth_;
    // Routines started during this pass wait for the next one; none leaves the list during a pass.
    const std::size_t n = tasks_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Task* t = tasks_[i].get();
        if (ready(*t)) drive(*t);
    }
    --passDepth_;
    if (endedTasks_ != 0) [[unlikely]] sweep();
}

void Scheduler::sweep() {
    if (passDepth_ != 0 || driveDepth_ != 0 || endedTasks_ == 0) return;
    // No routine runs now, so every ended one can go.
    std::erase_if(tasks_, [](const std::unique_ptr<Task>& u) { return u->ended; });
    endedTasks_ = 0;
}

void Scheduler::stop(RoutineId id) {
    for (auto& t : tasks_)
        if (t->id == id && !t->ended) destroy(*t);
    sweep();
}

void Scheduler::stopAll(const void* owner) {
    for (auto& t : tasks_)
        if (t->owner == owner && !t->ended) destroy(*t);
    sweep();
}

bool Scheduler::running(RoutineId id) const {
    return std::any_of(tasks_.begin(), tasks_.end(), [&](auto& t) { return t->id == id && !t->ended; });
}

std::size_t Scheduler::count(const void* owner) const {
    return std::size_t(std::count_if(tasks_.begin(), tasks_.end(),
                                     [&](auto& t) { return t->owner == owner && !t->ended; }));
}

}  // namespace eng
