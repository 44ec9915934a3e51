#include "engine/core/routine.h"

#include <algorithm>

#include "engine/core/log.h"

namespace eng {

Scheduler::~Scheduler() {
    for (auto& t : tasks_) destroy(*t);
}

void Scheduler::destroy(Task& t) {
    t.ended = true;
    if (t.inStep) return;  // drive() destroys the frames once the running step has yielded
    for (auto it = t.stack.rbegin(); it != t.stack.rend(); ++it) it->destroy();
    t.stack.clear();
    t.ended = true;
}

RoutineId Scheduler::start(const void* owner, Routine routine, RoutineErrorHandler onError) {
    auto h = routine.release();
    if (!h) return 0;
    auto task = std::make_unique<Task>();
    task->id = ++nextId_;
    task->owner = owner;
    task->onError = std::move(onError);
    task->stack.push_back(h);
    Task& t = *task;
    tasks_.push_back(std::move(task));
    drive(t);
    RoutineId id = t.ended ? 0 : t.id;
    sweep();
    return id;
}

void Scheduler::drive(Task& t) {
    while (!t.stack.empty()) {
        auto h = t.stack.back();
        auto& p = h.promise();
        p.wait = Routine::WaitKind::None;
        t.inStep = true;
        ++driveDepth_;
        h.resume();
        --driveDepth_;
        t.inStep = false;
        if (t.ended) {  // stopped from inside its own step
            destroy(t);
            return;
        }
        if (h.done()) {
            auto err = p.error;
            h.destroy();
            t.stack.pop_back();
            if (t.stack.empty()) {
                t.ended = true;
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
                return;
            }
            // The caller resumes at once and sees the error, if any, from its co_await.
            t.stack.back().promise().error = err;
            continue;
        }
        switch (p.wait) {
            case Routine::WaitKind::Nested:
                t.stack.push_back(std::exchange(p.nested, {}));
                continue;  // the nested routine's first step runs now
            case Routine::WaitKind::Frame:
            case Routine::WaitKind::Until:
                t.waitFrame = frame_;
                return;
            case Routine::WaitKind::Seconds:
                t.waitFrame = frame_;
                t.wakeTime = time_ + p.seconds;
                return;
            case Routine::WaitKind::None:
                // co_await of something the scheduler does not know: treat as "next frame".
                t.waitFrame = frame_;
                p.wait = Routine::WaitKind::Frame;
                return;
        }
    }
    t.ended = true;
}

// Asked for every routine on every pass: kept inside the pass's loop.
[[gnu::always_inline]] inline bool Scheduler::ready(const Task& t) const {
    if (t.ended || t.stack.empty()) return false;
    auto& p = t.stack.back().promise();
    switch (p.wait) {
        case Routine::WaitKind::Frame: return frame_ > t.waitFrame;
        case Routine::WaitKind::Seconds: return frame_ > t.waitFrame && time_ >= t.wakeTime;
        case Routine::WaitKind::Until: return !p.predicate || p.predicate();
        default: return false;
    }
}

void Scheduler::pass(std::int64_t frame, double time) {
    frame_ = frame;
    time_ = time;
    ++passDepth_;
    std::size_t n = tasks_.size();  // routines started during this pass wait for the next one
    for (std::size_t i = 0; i < n && i < tasks_.size(); ++i) {
        Task* t = tasks_[i].get();
        if (ready(*t)) drive(*t);
    }
    --passDepth_;
    sweep();
}

void Scheduler::sweep() {
    if (passDepth_ != 0 || driveDepth_ != 0) return;
    // Most passes end no routine: the list is compacted, out of the way of the look, only when one has.
    auto compact = [this]() __attribute__((noinline, cold)) {
        std::erase_if(tasks_, [](const std::unique_ptr<Task>& u) { return u->ended; });
    };
    for (const auto& t : tasks_)
        if (t->ended) return compact();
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
