/*
 * Walks a range of device numbers, downloading each device and sending its bytes straight back up.
 * doit() starts the run and update() drives it, told by two static phase counters of xyz when an
 * upload or a download has been answered. Bytes that arrive go out again at once, and the answer
 * to the upload leads to a retry or to next(). setupusers only registers itself.
 */
#include "classroom/admin/internaltools.h"

#include "classroom/admin/adminui.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"
#include "storage/xyz.h"

namespace r = eng::reflect;

namespace {
constexpr std::int32_t kFirst = 558, kLast = 1000;
constexpr int kAttempts = 3;

void say(const std::string& l) {
    eng::Log::info("internaltools: " + l);
    adminui::say(l);
}
}  // namespace

const r::Type* internaltools::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<internaltools>("internaltools", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("gid", &internaltools::gid)
            .field("xyz", &internaltools::xyz)
            .field("bdoit", &internaltools::bdoit);
    }
    return r::Registry::global().of<internaltools>();
}

const r::Type* setupusers::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<setupusers>("setupusers", r::Kind::Component).base<eng::Component>().component();
    }
    return r::Registry::global().of<setupusers>();
}

void internaltools::load() {
    if (class xyz* c = xyz.get()) c->loaddevice("", gid);
    say("loading #" + std::to_string(gid));
}

void internaltools::doit() {
    gid = kFirst;
    attempts_ = 0;
    running_ = true;
    load();
}

void internaltools::next() {
    attempts_ = 0;
    // Tested before the increment, so device 1000 is still copied and the run ends with gid left
    // at 1000.
    if (gid >= kLast) {
        running_ = false;
        return;
    }
    ++gid;
    load();
}

void internaltools::update() {
    class xyz* c = xyz.get();
    if (!c || !running_) return;
    // Failed uploads 1 and 2 download the device again and failure 3 gives it up; a failed
    // download is not retried.
    if (xyz::phase18 == 3) {
        xyz::phase18 = 0;
        const std::string a = c->answer18;
        if (a == "*OKI1*") {
            say("sent ok #" + std::to_string(gid));
            next();
        } else if (++attempts_ >= kAttempts) {
            say("giving up #" + std::to_string(gid));
            next();
        } else {
            say("retrying loading #" + std::to_string(gid));
            c->loaddevice("", gid);
        }
    }
    if (xyz::phase19 == 4) {
        xyz::phase19 = 0;
        // Taken out and cleared, so these bytes cannot go out under a later gid.
        std::optional<eng::Bytes> bytes = c->data19;
        c->data19.reset();
        if (bytes && !bytes->empty()) {
            say("received, resendding for #" + std::to_string(gid));
            c->savedevicebinto(xyz::serverroot + "/xyz/xyz22.php", std::to_string(gid), *bytes);
        } else {
            say("error loading #" + std::to_string(gid));
            next();
        }
    }
}
