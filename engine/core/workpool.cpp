/*
 * Tasks pass from queue_ through a worker to finished_ under one mutex, while jobs and completions
 * themselves run with it unlocked.
 */
#include "engine/core/workpool.h"

namespace eng {

WorkPool::WorkPool(std::size_t threads) {
    for (std::size_t i = 0; i < (threads ? threads : 1); ++i) threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Jobs not yet begun are dropped; join() waits for running ones, whose completions never
        // run.
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkPool::submit(std::function<void()> job, std::function<void()> done) {
    ++pending_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back({std::move(job), std::move(done)});
    }
    wake_.notify_one();
}

std::size_t WorkPool::poll() {
    std::deque<Task> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out whole, so a completion may call submit() without deadlock.
        ready.swap(finished_);
    }
    for (Task& t : ready) {
        // Counted off first: inside done, pending() already excludes this job.
        --pending_;
        if (t.done) t.done();
    }
    return ready.size();
}

void WorkPool::work() {
    while (true) {
        Task t;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Testing under the lock catches a notify sent before this wait.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            t = std::move(queue_.front());
            queue_.pop_front();
        }
        if (t.job) t.job();
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(std::move(t));
    }
}

}  // namespace eng
