/*
 * Sends text requests to the main script and lands each answer in a slot. Phases, answers and
 * generation numbers are static, so instances share them, while each instance keeps its own list
 * of pending requests. send scrambles a text, starts the transfer and notes it as pending; the
 * owner must then call pump repeatedly, which collects finished transfers, has read turn the body
 * into an answer and sets the phase to 3. The remaining helpers build request texts and cut
 * answers into records.
 */
#include "classroom/admin/adminrequest.h"

#include "engine/core/world.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/xyz.h"

// A slot outside the range gets a spare variable, reset to 0 at each call, so the caller still
// holds a reference it can write to. With firstslot 1000 and 9 slots, 1008 is index 8 and 1009
// falls on the spare.
std::int32_t& adminrequest::phase(int slot) {
    int i = slot - firstslot;
    if (i < 0 || i >= slots) return voidphase_ = 0;
    return phases_[std::size_t(i)];
}

std::string& adminrequest::answer(int slot) {
    int i = slot - firstslot;
    if (i < 0 || i >= slots) return voidanswer_ = "";
    return answers_[std::size_t(i)];
}

std::string adminrequest::addsubuser(const std::string& uid, const std::string& name, const std::string& pw) {
    // The name cleaned as every stored name is; the password never altered (the pupil types it as given).
    return "t*" + uid + "*" + xyz::cleanname(name) + "*" + pw;
}

std::string adminrequest::addgrp(const std::string& uid, const std::string& name, const std::string& scenes, bool se,
                                 bool de) {
    // Flags travel as 1 or 0: uid 12, scenes "3;4", se true and de false give "7*12*NAME*3;4*1*0",
    // NAME being the cleaned name.
    return "7*" + uid + "*" + xyz::cleanname(name) + "*" + scenes + "*" + (se ? "1" : "0") + "*" + (de ? "1" : "0");
}

std::string adminrequest::updategrp(const std::string& id, const std::string& name, const std::string& scenes,
                                    bool se, bool de) {
    return "8*" + id + "*" + xyz::cleanname(name) + "*" + scenes + "*" + (se ? "1" : "0") + "*" + (de ? "1" : "0");
}

std::string adminrequest::read(const std::string& body, int slot, bool framedonly) {
    if (xyzframe::isFramed(body)) {
        std::string a;
        xyzframe::unframe(body, a);
        return a;
    }
    if (slot == firstslot && !framedonly && body.size() > 2 && body[0] != '!') return body;
    return "err";
}

std::vector<std::string> adminrequest::split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        // sep must not be empty, or start would never advance and the loop would not end. A
        // separator at the end yields a last empty piece: "a^b^" gives "a", "b" and "".
        std::size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + sep.size();
    }
}

std::vector<std::vector<std::string>> adminrequest::records(const std::string& a, const std::string& sep) {
    std::vector<std::vector<std::string>> out;
    // With sep ";" the answer "*OKI*1^Ann;2^Bob" gives {"1", "Ann"} and {"2", "Bob"}. An answer of
    // five characters or fewer gives one record with one empty field, not an empty list.
    for (const std::string& rec : split(a.size() > 5 ? a.substr(5) : std::string(), sep)) out.push_back(split(rec, "^"));
    return out;
}

adminrequest::added adminrequest::addanswered(const std::string& a, std::int32_t& inprogress,
                                              std::vector<std::string>& names, std::vector<std::string>& seconds) {
    added r;
    r.ok = ok(a);
    // Must be read before inprogress is zeroed below.
    r.single = inprogress < 1;
    if (!r.ok) {
        // The first failure stops an import; what it added before stays stored.
        if (!r.single) {
            names.clear();
            seconds.clear();
            r.importstopped = true;
        }
    } else if (!names.empty()) {
        // names and seconds run in parallel, so their heads leave together. When the last name
        // goes, importdone becomes true.
        names.erase(names.begin());
        if (!seconds.empty()) seconds.erase(seconds.begin());
        r.importdone = names.empty();
    }
    inprogress = 0;
    return r;
}

eng::net::HttpTransport& adminrequest::transport() {
    if (transport_) return *transport_;
    if (eng::World* w = eng::World::current()) return w->service<eng::net::HttpService>().client();
    static eng::net::HttpClient standalone;
    return standalone;
}

void adminrequest::send(int slot, const std::string& text, bool post, bool framedonly) {
    int i = slot - firstslot;
    if (i < 0 || i >= slots) return;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->slot == slot) {
            if (used_) used_->cancel(it->id);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    phase(slot) = 0;
    answer(slot).clear();
    const std::string scrambled = xyzcrypt::CryptString(text, 1);
    eng::net::HttpRequest r;
    if (post) {
        r.method = eng::net::HttpRequest::Method::Post;
        r.url = xyz::endpoint;
        r.fields.emplace_back("datas", scrambled);
    } else {
        r.url = xyz::endpoint + "?r=" + scrambled;
    }
    // Kept for pump and cancelall, which hand it the id that start returns below.
    used_ = &transport();
    Pending p;
    p.slot = slot;
    // The counter belongs to the slot, not to the instance: if one instance sends as 4 and another
    // then sends as 5 on the same slot, the first one's pump finds 5 against its 4 and drops the
    // answer.
    p.generation = ++generation_[std::size_t(i)];
    p.framedonly = framedonly;
    p.id = used_->start(std::move(r));
    pending_.push_back(p);
}

void adminrequest::pump() {
    if (pending_.empty() || !used_) return;
    if (!transport_ && !eng::World::current()) used_->poll();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (!used_->finished(it->id)) {
            ++it;
            continue;
        }
        auto r = used_->take(it->id);
        // Copied because the erase below invalidates the iterator.
        const Pending p = *it;
        it = pending_.erase(it);
        if (generation_[std::size_t(p.slot - firstslot)] != p.generation) continue;
        std::string a = "err";
        if (r && r->ok()) a = read(r->text(), p.slot, p.framedonly);
        // The answer is stored before the phase, so whoever sees phase 3 finds the text in place.
        answer(p.slot) = a;
        phase(p.slot) = 3;
    }
}

void adminrequest::cancelall() {
    for (const Pending& p : pending_) {
        if (used_) used_->cancel(p.id);
        ++generation_[std::size_t(p.slot - firstslot)];
    }
    pending_.clear();
}
