#pragma once
// A few worker threads for CPU-bound jobs (password hashing and the like) whose results are collected on
// the calling thread: submit() hands a job over, poll() runs the completions of finished jobs there.
// Jobs must not touch what the calling thread uses; completions may.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class WorkPool {
public:
    explicit WorkPool(std::size_t threads = 2);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // job runs on a worker; done runs in a later poll() on the calling thread.
    void submit(std::function<void()> job, std::function<void()> done);
    // Runs the completions of the jobs finished so far; returns how many.
    std::size_t poll();
    // Jobs submitted whose completion has not run yet.
    std::size_t pending() const { return pending_; }

private:
    struct Task {
        std::function<void()> job, done;
    };
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_, finished_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    std::size_t pending_ = 0;  // touched by the calling thread only
};

}  // namespace eng
