/*
 * Hands batches of drawing jobs to one worker thread that owns a headless backend, then hands them
 * back with their pixels. A mutex, a condition variable and state_ carry the exchange: Starting
 * turns to Idle or Failed, begin() sets Working, the thread sets Done, and wait() sets Idle again.
 * While the state is Working the thread uses jobs_ and lights_ without the lock, so begin(),
 * wait() and the destructor first wait for that state to end.
 */
#include "engine/render/sidepass.h"

namespace eng::gfx {

// Blocks until the thread has tried to open its backend, so a failure is reported here and not at
// the first begin().
std::unique_ptr<SidePass> SidePass::start(std::string& error) {
    std::unique_ptr<SidePass> p(new SidePass);
    p->thread_ = std::thread([q = p.get()] { q->loop(); });
    std::unique_lock lock(p->mutex_);
    p->changed_.wait(lock, [&] { return p->state_ != State::Starting; });
    if (p->state_ == State::Failed) {
        error = p->error_;
        lock.unlock();
        p->thread_.join();
        return nullptr;
    }
    return p;
}

SidePass::~SidePass() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Working; });
        if (state_ != State::Failed) state_ = State::Quitting;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SidePass::begin(std::vector<SideJob> jobs, const FrameLights& lights) {
    {
        // A pass that ended early (a hook threw) left its jobs running: they finish first.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ != State::Working; });
        jobs_ = std::move(jobs);
        lights_ = lights;
        state_ = State::Working;
    }
    changed_.notify_all();
}

// The result is jobs_ itself, not a copy: the next begin() replaces it, so pixels must be read or
// moved out before then.
std::vector<SideJob>& SidePass::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return state_ != State::Working; });
    state_ = State::Idle;
    return jobs_;
}

void SidePass::loop() {
    std::string why;
    auto b = makeHeadlessBackend(16, 16, why);
    {
        std::lock_guard lock(mutex_);
        if (b) {
            backend_ = std::move(b);
            state_ = State::Idle;
        } else {
            error_ = why;
            state_ = State::Failed;
        }
    }
    changed_.notify_all();
    if (!backend_) return;
    for (;;) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return state_ == State::Working || state_ == State::Quitting; });
        if (state_ == State::Quitting) break;
        // Drawing runs unlocked; the Working state alone keeps the other thread off the jobs.
        lock.unlock();
        runJobs();
        lock.lock();
        state_ = State::Done;
        lock.unlock();
        changed_.notify_all();
    }
    backend_.reset();  // its context closes on the thread that made it
}

void SidePass::runJobs() {
    static const FrameLights none;
    for (auto& j : jobs_) {
        backend_->beginTarget(j.target.get());
        backend_->setViewport(j.rect.x, j.rect.y, j.rect.z, j.rect.w);
        backend_->clear(j.clearColour, j.clearDepth, j.background);
        if (j.sky) backend_->draw(*j.sky, j.skyView, none);
        for (auto& d : j.items) backend_->draw(d, j.view, lights_);
    }
    // One read-back for all: every target waits for the last one's drawing.
    std::vector<bool> started(jobs_.size());
    for (std::size_t i = 0; i < jobs_.size(); ++i) started[i] = backend_->startRead(*jobs_[i].target);
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        auto& j = jobs_[i];
        if (started[i]) {
            backend_->finishRead(*j.target, j.pixels);
        } else {
            // The direct read works on the bound target, and after the loops above that can be
            // another job's.
            backend_->beginTarget(j.target.get());
            backend_->readPixels(0, 0, j.target->width(), j.target->height(), j.pixels);
        }
    }
    backend_->beginTarget(nullptr);
    backend_->present();  // drops what dead meshes, textures and targets held
}

}  // namespace eng::gfx
