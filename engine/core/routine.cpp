/*
 * Starts, stops and unwinds routines, while the per-frame resuming is inline in the header. Each
 * task owns a stack of coroutine frames; when the innermost finishes, its error passes to the
 * caller below it, or to the handler once none is left. Ending a task only marks it and frees its
 * frames; sweep() drops it from the list later.
 */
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
    // Innermost first, since a nested frame may refer to locals of its caller's frame.
    for (auto it = t.stack.rbegin(); it != t.stack.rend(); ++it) it->destroy();
    t.stack.clear();
    t.top = {};
}

bool Scheduler::finishInnermost(Task& t) {
    auto h = t.top;
    // Copied out because the promise holding it dies with the frame.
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

RoutineId Scheduler::start(const void* owner, Routine routine, RoutineErrorHandler onError) {
    auto h = routine.release();
    if (!h) return 0;
    auto task = std::make_unique<Task>();
    task->id = ++nextId_;
    task->owner = owner;
    task->onError = std::move(onError);
    task->stack.push_back(h);
    task->top = h;
    // Stays valid if the first step starts more routines and tasks_ reallocates, as the Task
    // itself is on the heap.
    Task& t = *task;
    tasks_.push_back(std::move(task));
    drive<false>(t);
    // Read before sweep(), which may free the task.
    RoutineId id = t.ended ? 0 : t.id;
    sweep();
    return id;
}

void Scheduler::sweep() {
    // pass() indexes tasks_ and drive() holds a Task reference, so erasing waits until both depths
    // are zero.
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
