/*
 * Runs numbered request slots against a web service: a request method joins its fields with '*',
 * and send() scrambles the text, starts an HTTP exchange and returns at once. The owner must keep
 * calling pump(), which collects finished exchanges and lets land() store the reply in the slot's
 * answer, data and phase members. Callers watch the phase: 3 means a text answer is in, 4 means a
 * byte answer is in or, for slots 2 and 6, that the account fields were taken over. A new request
 * on a slot cancels the one before it, so methods sharing a slot replace each other's results.
 * Loading a device chains two slots, first 34 for its date and then the disk cache or slot 19 for
 * the bytes.
 */
#include "storage/xyz.h"

#include "engine/text/normalize.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>

#include <sodium.h>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/world.h"
#include "engine/io/files.h"
#include "storage/framing.h"
#include "storage/scrambler.h"
#include "storage/stringcompressor.h"

namespace {

// The steady clock does not jump when the system time is changed, so differences stay meaningful;
// the value itself is no calendar time and is only fit for measuring a duration.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// These two are content types for the attached file part that send() fills from bindata, not for
// the request as a whole.
constexpr const char* kOct = "application/octet-stream";
constexpr const char* kMp = "multipart/form-data";

// Accepts the prefix followed by at least one digit and nothing else: "#$#123" yields "123", while
// "#$#" and "#$#12a" are rejected. number is written only on success, so a caller must not read it
// after false.
bool isSharedSceneId(const std::string& name, std::string& number) {
    if (name.size() <= 3 || name.compare(0, 3, "#$#") != 0) return false;
    for (std::size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    number = name.substr(3);
    return true;
}

}  // namespace

xyz::xyz() = default;

xyz::~xyz() {
    // The transport the pending exchanges went through (a world deletes its components before its services).
    if (used_)
        for (const Pending& p : pending_) used_->cancel(p.id);
}

// An environment variable that is unset or empty falls back to the local default. The root is only
// returned here; it takes effect once it is passed to setserverroot().
std::string xyz::defaultroot() {
    const char* env = std::getenv("VANTOR_SERVER");
    std::string root = env && *env ? env : "http://127.0.0.1:18480";
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

// The three endpoints are built as complete strings at this moment, so assigning serverroot alone
// would leave requests going to the former server. Trailing slashes are stripped first because the
// paths appended below bring their own.
void xyz::setserverroot(const std::string& root) {
    serverroot = root;
    while (!serverroot.empty() && serverroot.back() == '/') serverroot.pop_back();
    endpoint = serverroot + "/xyz/xyz2.php";
    endpointmp = serverroot + "/xyz/xyz5.php";
    endpoint7 = serverroot + "/xyz/xyz7.php";
}

// An explicitly set transport wins, then the current world's HTTP service, then a client shared by
// the whole process. The choice is made anew on each call, while the ids in pending_ mean
// something only to the transport that issued them, so it should not change while requests are
// running.
eng::net::HttpTransport& xyz::transport() {
    if (transport_) return *transport_;
    if (eng::World* w = eng::World::current()) return w->service<eng::net::HttpService>().client();
    // Tools without a world: one client for the process, polled by pump().
    static eng::net::HttpClient standalone;
    return standalone;
}

// Maps a slot number to its separate phase member. An unknown number yields a shared dummy, so
// writes to it are harmless but lost; a new slot needs its case here and in answerref(), or its
// result never becomes visible.
std::int32_t& xyz::phaseref(int n) {
    switch (n) {
        case 2: return phase2;
        case 3: return phase3;
        case 4: return phase4;
        case 5: return phase5;
        case 6: return phase6;
        case 7: return phase7;
        case 8: return phase8;
        case 9: return phase9;
        case 10: return phase10;
        case 11: return phase11;
        case 12: return phase12;
        case 13: return phase13;
        case 14: return phase14;
        case 15: return phase15;
        case 16: return phase16;
        case 17: return phase17;
        case 18: return phase18;
        case 19: return phase19;
        case 20: return phase20;
        case 21: return phase21;
        case 22: return phase22;
        case 23: return phase23;
        case 24: return phase24;
        case 25: return phase25;
        case 26: return phase26;
        case 27: return phase27;
        case 28: return phase28;
        case 29: return phase29;
        case 30: return phase30;
        case 31: return phase31;
        case 32: return phase32;
        case 33: return phase33;
        case 34: return phase34;
        case 35: return phase35;
        case 36: return phase36;
        case 37: return phase37;
        case 38: return phase38;
        case 39: return phase39;
        case 40: return phase40;
        case 41: return phase41;
        case 42: return phase42;
        case 43: return phase43;
        case 44: return phase44;
        case 45: return phase45;
        case 46: return phase46;
        default: return phasevoid_;
    }
}
// Mirrors phaseref() for the text answers, and the two switches must cover the same numbers: a
// slot present in only one would change phase without an answer, or the reverse.
std::string& xyz::answerref(int n) {
    switch (n) {
        case 2: return answer2;
        case 3: return answer3;
        case 4: return answer4;
        case 5: return answer5;
        case 6: return answer6;
        case 7: return answer7;
        case 8: return answer8;
        case 9: return answer9;
        case 10: return answer10;
        case 11: return answer11;
        case 12: return answer12;
        case 13: return answer13;
        case 14: return answer14;
        case 15: return answer15;
        case 16: return answer16;
        case 17: return answer17;
        case 18: return answer18;
        case 19: return answer19;
        case 20: return answer20;
        case 21: return answer21;
        case 22: return answer22;
        case 23: return answer23;
        case 24: return answer24;
        case 25: return answer25;
        case 26: return answer26;
        case 27: return answer27;
        case 28: return answer28;
        case 29: return answer29;
        case 30: return answer30;
        case 31: return answer31;
        case 32: return answer32;
        case 33: return answer33;
        case 34: return answer34;
        case 35: return answer35;
        case 36: return answer36;
        case 37: return answer37;
        case 38: return answer38;
        case 39: return answer39;
        case 40: return answer40;
        case 41: return answer41;
        case 42: return answer42;
        case 43: return answer43;
        case 44: return answer44;
        case 45: return answer45;
        case 46: return answer46;
        default: return answervoid_;
    }
}

// Only these four slots can hold bytes; the others give null. resetslot() tests for that, but the
// Solution case in land() dereferences the result directly, so that landing may be used only with
// a slot listed here.
std::optional<eng::Bytes>* xyz::dataref(int n) {
    switch (n) {
        case 19: return &data19;
        case 24: return &data24;
        case 32: return &data32;
        case 38: return &data38;
        default: return nullptr;
    }
}

// --- Scrambler -------------------------------------------------------------------------------------------

void xyz::CryptString(const std::string& ToCrypt, std::string& Crypted, std::int32_t forcerandom) {
    Crypted = xyzcrypt::CryptString(ToCrypt, forcerandom);
}
bool xyz::DecryptString(const std::string& Crypted, std::string& DeCrypted) {
    return xyzcrypt::DecryptString(Crypted, DeCrypted);
}
bool xyz::DecryptString2(const std::string& Crypted, std::string& DeCrypted) {
    return xyzcrypt::DecryptString2(Crypted, DeCrypted);
}
// The underlying routine takes an unsigned number. Negative input is clamped to 0 first, since the
// bare conversion would turn -1 into the largest 64-bit value.
std::string xyz::IntToString(std::int64_t value, const std::string& baseChars) {
    return xyzcrypt::IntToString(std::uint64_t(value < 0 ? 0 : value), baseChars);
}
// The length is limited to what the buffer holds and a negative one counts as 0, so asking for 10
// bytes of a 4-byte string computes the checksum over 4.
std::uint16_t xyz::_crc16(const std::string& buff, std::int32_t len) {
    std::size_t n = len < 0 ? 0 : std::min<std::size_t>(std::size_t(len), buff.size());
    return xyzcrypt::crc16(reinterpret_cast<const std::uint8_t*>(buff.data()), n);
}

// Deletes the three characters rather than replacing them, so different names can end up equal:
// "a%b" and "ab" both give "ab".
std::string xyz::removeunwantedcharsforfilenames(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '%' && c != ';' && c != '^') out += c;
    return out;
}

std::string xyz::cleanname(const std::string& s) {
    // One rule for every name the client cleans: what canonical decomposition leaves without its marks.
    return removeunwantedcharsforfilenames(eng::text::withoutMarks(s));
}

// '*' separates the fields of a request, so a name containing one would shift every field after
// it; control characters and DEL are refused too. An empty name passes.
bool xyz::nameacceptable(const std::string& s) {
    // The loop variable must be unsigned: where plain char is signed, the bytes of UTF-8 letters
    // would be negative, compare below 0x20 and get accented names refused.
    for (unsigned char c : s)
        if (c == '*' || c < 0x20 || c == 0x7F) return false;
    return true;
}

// --- Transport -----------------------------------------------------------------------------------------

void xyz::resetslot(int slot, std::int32_t startphase) {
    phaseref(slot) = startphase;
    answerref(slot).clear();
    if (auto* d = dataref(slot)) d->reset();
}

// Answers a request locally, without using the network, when its input must not be sent. The
// caller still gets 0, as from send(), and finds the refusal in the slot as "*NO6*", so one
// polling path handles local and remote errors alike.
std::int32_t xyz::refuse(int slot, std::int32_t startphase, Landing landing) {
    // Cancelling comes first; otherwise a reply still on its way for this slot could land later
    // and overwrite the refusal.
    cancel(slot);
    resetslot(slot, startphase);
    answerref(slot) = "*NO6*";
    // The final phase has to match what the caller of this landing waits for: the byte landings
    // end at 4, the text ones at 3. A wrong value here would leave that caller polling forever.
    bool bytes = landing == Landing::Solution || landing == Landing::Download;
    phaseref(slot) = bytes ? 4 : 3;
    return 0;
}

// The slot must be a valid index into generation_, which is not checked below. The return value is
// always 0 and says nothing about success; failures appear only in the slot once pump() has landed
// the reply.
std::int32_t xyz::send(Outgoing o) {
    cancel(o.slot);  // the latest request on a slot is the one its caller waits for
    resetslot(o.slot, o.startphase);
    // The command is scrambled as one string, fields and separators together. The icon and the
    // file bytes added below travel beside it and are not scrambled here.
    std::string scrambled = xyzcrypt::CryptString(o.text, o.seed);
    eng::net::HttpRequest r;
    r.timeoutSeconds = o.timeout;
    // The icon and the attached bytes are looked at only in this branch, so a request that carries
    // either must also set post.
    if (o.post) {
        r.method = eng::net::HttpRequest::Method::Post;
        r.url = o.url;
        r.fields.emplace_back("datas", scrambled);
        if (o.icon) r.fields.emplace_back("icon", *o.icon);
        if (o.bindata) {
            eng::net::HttpFile f;
            f.data = *o.bindata;
            f.contentType = o.parttype;
            r.file = std::move(f);
        }
    } else {
        // The scrambled text goes into the address without any escaping, so the scrambler's output
        // has to consist of characters that are legal in a query.
        r.url = o.url + "?r=" + scrambled;
    }
    Pending p;
    p.slot = o.slot;
    // cancel() above has already raised the counter once. Raising it again gives this request a
    // number no earlier one on the slot had, which pump() compares before it lands a reply.
    p.generation = ++generation_[std::size_t(o.slot)];
    p.landing = o.landing;
    p.startms = nowMs();
    // Remembered for the destructor, which must cancel on the transport that started these
    // requests and cannot look it up again through a world that may be going away.
    used_ = &transport();
    p.id = used_->start(std::move(r));
    pending_.push_back(p);
    return 0;
}

// An out-of-range slot is ignored. The slot's phase and answer stay as they were, so a caller that
// cancels by hand sees the start phase for good unless it sends again.
void xyz::cancel(int slot) {
    if (slot < 0 || slot >= int(generation_.size())) return;
    ++generation_[std::size_t(slot)];
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->slot == slot) {
            transport().cancel(it->id);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Reports running exchanges only. During loaddevice() slot 19 counts as idle while the date is
// being asked on slot 34, so phase19 is the better sign of whether the load is over.
bool xyz::busy(int slot) const {
    for (const Pending& p : pending_)
        if (p.slot == slot) return true;
    return false;
}

// Returns 0 when nothing is pending on the slot, which is the same for a request never sent and
// one already landed; combine it with busy() or the phase to tell them apart.
float xyz::progress(int slot) const {
    for (const Pending& p : pending_)
        if (p.slot == slot) return const_cast<xyz*>(this)->transport().progress(p.id);
    return 0;
}

// Drives everything forward and has to be called regularly, since no reply reaches a slot in any
// other way. The steps after the block run even with nothing pending, because refuse() can finish
// a slot without any exchange.
void xyz::pump() {
    if (!pending_.empty()) {
        eng::net::HttpTransport& t = transport();
        t.poll();
        // Finished requests are moved out of pending_ first and landed afterwards, so the list is
        // not being walked while results are processed, and busy() is already false for a slot
        // when its phase changes.
        std::vector<Pending> done;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (t.finished(it->id)) {
                done.push_back(*it);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        for (const Pending& p : done) {
            auto r = t.take(p.id);
            if (!r) continue;
            if (p.generation != generation_[std::size_t(p.slot)]) continue;  // superseded or cancelled
            land(p, *r);
        }
    }
    // Running this after the landings lets a device date that arrived in this very call start the
    // download, or hit the cache, without waiting for the next pump.
    devicestep();
    // The order decides when both slots finish together: slot 2 is read last, so the account from
    // getuserxyz() overrides the one from createuserxyz().
    takeinaccount(6);
    takeinaccount(2);
}

// Turns one response into the slot's final state, with the landing kind chosen at send time
// deciding how. For the text kinds a failed response counts as an empty body, so an HTTP error
// page never shows up as an answer.
void xyz::land(const Pending& p, const eng::net::HttpResponse& r) {
    std::string body = r.ok() ? r.text() : std::string();
    // Our service marks byte answers, so bytes that happen to begin with "!" and end with "?" are never
    // taken for a framed error; without the mark the body's shape decides.
    bool markedBytes = r.header("X-Vantor-Answer") == std::optional<std::string>("bytes");
    auto framedText = [&](const std::string& all) { return r.ok() && !markedBytes && xyzframe::isFramed(all); };
    std::string& answer = answerref(p.slot);
    std::int32_t& phase = phaseref(p.slot);
    switch (p.landing) {
        case Landing::Text:
            xyzframe::unframe(body, answer);
            phase = 3;
            break;
        case Landing::Prog:
            xyzframe::unframe(body, answer);
            // Undoes the substitution made by saveuserprog(): a program "a*b" is sent as "a§b" and
            // becomes "a*b" again here.
            answer = eng::text::replaceAll(answer, "§", "*");
            phase = 3;
            break;
        case Landing::SceneLoad:
            // A scene normally arrives as a bare body, while the service's own messages are
            // framed; only the latter may be unwrapped.
            if (xyzframe::isFramed(body)) xyzframe::unframe(body, answer);
            else answer = r.ok() ? body : "err";
            phase = 3;
            break;
        case Landing::Verbatim:
            answer = r.ok() ? body : "err";
            phase = 3;
            break;
        case Landing::Date:
            xyzframe::unframe(body, answer);
            if (eng::text::startsWith(answer, "*OKI*")) {
                std::string digits;
                // Keeps only the digits after the five-character marker, so "*OKI*2024-01-02
                // 03:04" becomes "*OKI*202401020304". A reply without digits leaves just the
                // marker, which devicestep() treats as no known date.
                for (std::size_t i = 5; i < answer.size(); ++i)
                    if (answer[i] >= '0' && answer[i] <= '9') digits += answer[i];
                answer = "*OKI*" + digits;
            }
            phase = 3;
            break;
        case Landing::Solution: {
            // The answer keeps this value even when bytes arrive, so "err" beside a filled data
            // slot is not a failure; a framed message replaces it.
            answer = "err";
            std::string all = r.text();
            if (framedText(all)) xyzframe::unframe(all, answer);
            else *dataref(p.slot) = r.body;
            phase = 4;
            break;
        }
        // Unlike Solution, the phase itself tells the two outcomes apart: 3 means there is text in
        // the answer, 4 means there are bytes in data38.
        case Landing::Signal: {
            answer = "err";
            std::string all = r.text();
            if (framedText(all)) {
                xyzframe::unframe(all, answer);
                phase = 3;
            } else {
                data38 = r.body;
                phase = 4;
            }
            break;
        }
        case Landing::Download: {
            eng::Log::info("req19time: " + std::to_string(nowMs() - p.startms));
            answer19 = "err";
            std::string all = r.text();
            if (framedText(all)) {
                xyzframe::unframe(all, answer19);
            } else {
                data19 = r.body;
                // Only a complete, successful answer that really is a stored device enters the cache:
                // an error page written there would be read as the device by every later load.
                if (r.ok() && eng::text::startsWith(answer34, "*OKI*") && answer34.size() > 5 &&
                    CompressString::StringCompressor::Decompress(r.body)) {
                    // The path depends on the id and name stored by the latest loaddevice(). That
                    // fits this reply because loaddevice() cancels slot 19 before a new load, so
                    // an older download cannot land under the newer name.
                    std::string path = cachefile(answer34.substr(5));
                    if (!eng::files::writeBytes(path, r.body)) eng::Log::warning("device cache: cannot write " + path);
                }
            }
            phase19 = 4;
            break;
        }
    }
}

// Reads "*OKI*id*name*status" into the account fields. For "*OKI*12*ann*1" the remainder is
// "12*ann*1", the stars are at 2 and 6, and the result is userid "12", username "ann" and
// userstatus "1". Missing trailing fields leave the old values in place, and further stars become
// part of the status.
void xyz::takeinaccount(int slot) {
    std::int32_t& phase = phaseref(slot);
    if (phase != 3) return;
    const std::string& a = answerref(slot);
    if (eng::text::startsWith(a, "*OKI*")) {
        std::string rest = a.substr(5);
        std::size_t s1 = rest.find('*');
        userid = rest.substr(0, s1);
        if (s1 != std::string::npos) {
            std::size_t s2 = rest.find('*', s1 + 1);
            username = rest.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1);
            if (s2 != std::string::npos) userstatus = rest.substr(s2 + 1);
        }
    }
    // Set for refusals too, which leave the account fields alone. Moving on to 4 makes sure an
    // answer is taken in only once, so callers of these slots should expect 3 to last no longer
    // than the pump() that produced it.
    phase = 4;
}

// --- Device download cache -------------------------------------------------------------------------------

std::string xyz::cachefile(const std::string& date) const {
    // The name is a hash of what identifies the stored version, so no device name can reach outside the
    // cache folder or collide with another file there.
    std::string key = "mdc\n" + date + "\n";
    // A device loaded by name also needs the user in the key, as two users may each own one with
    // that name; an id stands alone. The differing tags keep the two kinds apart, and since the
    // date is part of the key, a newly stored version gets a new file.
    if (lastloaddeviceid == -1) key += "$\n" + userid + "\n" + lastloaddevicename;
    else key += "#\n" + std::to_string(lastloaddeviceid);
    unsigned char h[16];
    crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr, 0);
    std::string name = "mdc_" + xyzcrypt::toHex(eng::Bytes(h, h + sizeof h));
    std::string folder = cachefolder.empty() ? eng::files::persistentDataPath() : cachefolder;
    return folder + "/" + name;
}

// An id of -1 selects the lookup by name; any other value asks by id and ignores the name. The two
// commands carry the user in different positions, so they cannot share one text.
std::int32_t xyz::getdevicedate(const std::string& name, std::int32_t id) {
    Outgoing o{.slot = 34, .startphase = 1, .url = endpoint, .landing = Landing::Date};
    if (id == -1) {
        std::string stored = lookupname(name);
        if (!nameacceptable(stored)) return refuse(34, 1, Landing::Date);
        o.text = "l*" + userid + "*" + stored;
    } else {
        o.text = "c*" + std::to_string(id) + "*" + userid;
    }
    return send(std::move(o));
}

// Starts a two-step load: this asks for the date on slot 34, and devicestep() continues once that
// answer is in. Callers watch slot 19 only, which is put into its start phase here so the load
// already looks under way.
std::int32_t xyz::loaddevice(const std::string& name, std::int32_t id) {
    // Kept in members because devicestep() and cachefile() need the name and id in later pump()
    // calls, when these arguments are gone.
    lastloaddevicename = lookupname(name);
    lastloaddeviceid = id;
    cancel(19);
    resetslot(19, 1);
    if (id == -1 && !nameacceptable(lastloaddevicename)) return refuse(19, 1, Landing::Download);
    getdevicedate(lastloaddevicename, id);
    waitdevicedate = 1;
    return 0;
}

// Acts once per loaddevice(): the flag is cleared before anything else, so later pumps cannot
// start the same download again while phase34 stays at 3.
void xyz::devicestep() {
    if (waitdevicedate != 1 || phase34 != 3) return;
    waitdevicedate = 0;
    // Without a usable date there is no cache key, so a refused or failed date query does not end
    // the load; it goes straight to the download.
    if (answer34.size() > 5 && eng::text::startsWith(answer34, "*OKI*")) {
        std::string path = cachefile(answer34.substr(5));
        if (auto bytes = eng::files::readBytes(path)) {
            // A cache file that no longer inflates (damaged on disk) is fetched again.
            if (CompressString::StringCompressor::Decompress(*bytes)) {
                data19 = std::move(*bytes);
                answer19.clear();
                // The same phase a finished download sets, so the caller cannot tell the cache
                // from the network and needs no separate path.
                phase19 = 4;
                return;
            }
        }
    }
    Outgoing o{.slot = 19, .startphase = 1, .url = endpoint, .landing = Landing::Download};
    o.text = lastloaddeviceid == -1 ? "i*" + userid + "*" + lastloaddevicename
                                    : "g*" + std::to_string(lastloaddeviceid) + "*" + userid;
    send(std::move(o));
}

// --- Accounts and pupils --------------------------------------------------------------------------------
// Credentials travel in the POST body only, never in an address that proxies and logs keep.

std::int32_t xyz::getuser2xyz(const std::string& name, const std::string& email, const std::string& password) {
    // The old identity is dropped before the check, so even a refused sign-in leaves no user set.
    // Note that pump() does not take in slot 13; its answer has to be read by the caller.
    userid.clear();
    if (!nameacceptable(name) || !nameacceptable(password)) return refuse(13, 0, Landing::Text);
    return send({.slot = 13, .url = endpoint, .text = "u*" + name + "*" + email + "*" + password, .post = true});
}
std::int32_t xyz::getuserxyz(const std::string& lid, const std::string& name, const std::string& password) {
    userid.clear();
    if (!nameacceptable(name) || !nameacceptable(password)) return refuse(2, 0, Landing::Text);
    return send({.slot = 2, .url = endpoint, .text = "U*" + lid + "*" + name + "*" + password, .post = true});
}
// Leaves the current userid alone until the service answers; on success pump() takes the new
// account over from slot 6.
std::int32_t xyz::createuserxyz(const std::string& lid, const std::string& name, const std::string& password) {
    if (!nameacceptable(name) || !nameacceptable(password)) return refuse(6, 0, Landing::Text);
    return send({.slot = 6, .url = endpoint, .text = "C*" + lid + "*" + name + "*" + password, .post = true});
}
std::int32_t xyz::setuserstatus(const std::string& id, const std::string& status) {
    return send({.slot = 3, .url = endpoint, .text = "S*" + id + "*" + status});
}
std::int32_t xyz::checksubuser(const std::string& uid, const std::string& uname, const std::string& password) {
    if (!nameacceptable(uname) || !nameacceptable(password)) return refuse(21, 0, Landing::Text);
    return send({.slot = 21, .url = endpoint, .text = "O*" + uid + "*" + uname + "*" + password, .post = true});
}
std::int32_t xyz::getgrpprops(const std::string& uid, const std::string& grpname) {
    return send({.slot = 27, .url = endpoint, .text = "3*" + uid + "*" + grpname});
}
std::int32_t xyz::clousesubuser(const std::string& subuserid) {
    return send({.slot = 41, .url = endpoint, .text = "o*" + subuserid});
}
// Uses slot 13 like getuser2xyz(), so whichever of the two is called last cancels the other.
std::int32_t xyz::signinwithcode(const std::string& code) {
    userid.clear();
    if (!nameacceptable(code)) return refuse(13, 0, Landing::Text);
    return send({.slot = 13, .url = endpoint, .text = "E*" + code, .post = true});
}
// Expects the name on the first line of the file and the password on the second, both non-empty;
// further lines are ignored. The output strings are written only when true is returned.
bool xyz::localcredential(std::string& name, std::string& password) {
    const char* path = std::getenv("VANTOR_CREDENTIAL_FILE");
    if (!path || !*path) return false;
    auto text = eng::files::readText(path);
    if (!text) return false;
    auto lines = eng::files::splitLines(*text);
    const bool found = lines.size() >= 2 && !lines[0].empty() && !lines[1].empty();
    if (found) {
        name = lines[0];
        password = lines[1];
    }
    // The copies of the password made on the way do not stay in freed memory.
    std::fill(text->begin(), text->end(), '\0');
    for (auto& l : lines) std::fill(l.begin(), l.end(), '\0');
    return found;
}
// Returns -1 when no credentials are found, in which case nothing was sent and no slot changed, so
// a caller must not wait on slot 13. Otherwise it proceeds as a normal sign-in with an empty
// email.
std::int32_t xyz::signinlocal() {
    std::string name, password;
    if (!localcredential(name, password)) return -1;
    const std::int32_t r = getuser2xyz(name, "", password);
    std::fill(password.begin(), password.end(), '\0');
    return r;
}
std::int32_t xyz::getconnectioncode() { return send({.slot = 45, .url = endpoint, .text = "e*" + userid}); }
std::int32_t xyz::sessiondisconnect() {
    // The text has to be built before userid is cleared below, or the service would be told to end
    // the session of an empty user.
    std::int32_t r = send({.slot = 46, .url = endpoint, .text = "Y*" + userid});
    userid.clear();
    username.clear();
    return r;
}

// --- Scenes --------------------------------------------------------------------------------------------

std::int32_t xyz::savescene(const std::string& scenename, const eng::Bytes& scene) {
    std::string name = removeunwantedcharsforfilenames(cleanname(scenename));
    if (!nameacceptable(name)) return refuse(7, 0, Landing::Text);
    // The scene is sent as hex digits, which cannot contain '*' and so cannot break the field
    // layout, at the price of two characters per byte.
    return send({.slot = 7, .url = endpoint, .text = "X*" + name + "*" + xyzcrypt::toHex(scene) + "*" + userid,
                 .post = true});
}
std::int32_t xyz::loadscene(const std::string& scenename) {
    const std::string name = lookupname(scenename);
    if (!nameacceptable(name)) return refuse(8, 0, Landing::SceneLoad);
    return send({.slot = 8, .url = endpoint, .text = "!*" + userid + "*" + name, .landing = Landing::SceneLoad});
}
// In the list requests the command letter carries the choice, here "r" with global entries and "R"
// without. The reply is kept verbatim, with no unframing.
std::int32_t xyz::getscenelist(const std::string& id, bool getalsoglobal) {
    return send({.slot = 9, .url = endpoint, .text = (getalsoglobal ? "r*" : "R*") + id, .landing = Landing::Verbatim});
}
std::int32_t xyz::deletescene(const std::string& scenename) {
    const std::string name = lookupname(scenename);
    if (!nameacceptable(name)) return refuse(16, 0, Landing::Text);
    return send({.slot = 16, .url = endpoint, .text = "D*" + name + "*" + userid});
}
std::int32_t xyz::importsharedscene(const std::string& uid, const std::string& sceneid) {
    return send({.slot = 26, .url = endpoint, .text = "2*" + uid + "*" + sceneid});
}

// --- Programs ------------------------------------------------------------------------------------------

std::int32_t xyz::saveprog(const std::string& progname, const std::string& device, const eng::Bytes& prog) {
    std::string name = cleanname(progname);
    if (!nameacceptable(name) || !nameacceptable(device)) return refuse(11, 0, Landing::Text);
    return send({.slot = 11, .url = endpoint,
                 .text = "x*" + name + "*" + xyzcrypt::toHex(prog) + "*" + userid + "*" + device, .post = true});
}
std::int32_t xyz::loadprog(const std::string& progname, const std::string& device) {
    const std::string name = lookupname(progname);
    if (!nameacceptable(name) || !nameacceptable(device)) return refuse(10, 0, Landing::Text);
    return send({.slot = 10, .url = endpoint, .text = "y*" + userid + "*" + name + "*" + device});
}
std::int32_t xyz::getproglist(const std::string& id, bool getalsoglobal, const std::string& device) {
    if (!nameacceptable(device)) return refuse(12, 0, Landing::Text);
    return send({.slot = 12, .url = endpoint, .text = (getalsoglobal ? "w*" : "W*") + id + "*" + device});
}
std::int32_t xyz::deleteprog(const std::string& progname, const std::string& device) {
    const std::string name = lookupname(progname);
    if (!nameacceptable(name) || !nameacceptable(device)) return refuse(17, 0, Landing::Text);
    return send({.slot = 17, .url = endpoint, .text = "d*" + name + "*" + userid + "*" + device});
}
std::int32_t xyz::saveuserprog(const std::string& id, const std::string& progid, const std::string& prog) {
    // Program text may contain '*', which would be read as a field separator, so it is swapped for
    // another character here and swapped back by the Prog landing of loaduserprog().
    return send({.slot = 4, .url = endpoint, .text = "P*" + id + "*" + progid + "*" + eng::text::replaceAll(prog, "*", "§"),
                 .post = true});
}
std::int32_t xyz::loaduserprog(const std::string& id, const std::string& progid) {
    return send({.slot = 5, .url = endpoint, .text = "p*" + id + "*" + progid, .landing = Landing::Prog});
}

// --- Devices -------------------------------------------------------------------------------------------

std::int32_t xyz::savedevice(const std::string& name, const std::string& cat, const std::string& icon,
                             const eng::Bytes& content) {
    std::string clean = cleanname(name);
    if (!nameacceptable(clean) || !nameacceptable(cat)) return refuse(18, 0, Landing::Text);
    // Name, category and user go in the command text, while the icon travels as its own form field
    // and the content as the file part. The long timeout of 600 seconds leaves room for large
    // uploads.
    return send({.slot = 18, .url = endpoint, .text = "z*" + clean + "*" + cat + "*" + userid, .post = true,
                 .icon = icon, .bindata = content, .parttype = kOct, .timeout = 600});
}
std::int32_t xyz::savedevicebin(const std::string& id, const eng::Bytes& content) {
    return send({.slot = 18, .url = endpoint, .text = "F*" + id, .post = true, .bindata = content, .parttype = kMp,
                 .timeout = 600});
}
// Does the same as savedevicebin() but to an address given by the caller, so setserverroot() has
// no influence on it. It still shares slot 18 with the other two saves.
std::int32_t xyz::savedevicebinto(const std::string& url, const std::string& id, const eng::Bytes& content) {
    return send({.slot = 18, .url = url, .text = "F*" + id, .post = true, .bindata = content, .parttype = kMp,
                 .timeout = 600});
}
std::int32_t xyz::deletedevice(const std::string& deviceid) {
    return send({.slot = 25, .url = endpoint, .text = "0*" + deviceid});
}
// This and the two sharing variants below fill the same slot 20, so only the list requested last
// arrives; a caller needing two of them must wait for the first.
std::int32_t xyz::getdeviceslist(const std::string& uid, bool getalsoglobal) {
    return send({.slot = 20, .url = endpoint, .text = (getalsoglobal ? "b*" : "B*") + uid, .landing = Landing::Verbatim});
}
std::int32_t xyz::getdeviceslistwithsharingread(const std::string& uid, bool getalsoglobal) {
    return send({.slot = 20, .url = endpoint, .text = (getalsoglobal ? "m*" : "M*") + uid, .landing = Landing::Verbatim});
}
std::int32_t xyz::getdeviceslistwithsharingwrite(const std::string& uid, bool getalsoglobal) {
    return send({.slot = 20, .url = endpoint, .text = (getalsoglobal ? "k*" : "K*") + uid, .landing = Landing::Verbatim});
}

// --- Pupils' solutions ---------------------------------------------------------------------------------

std::int32_t xyz::savesolutionex(const std::string& subuserid, const std::string& sceneid, const eng::Bytes& solution,
                                 const std::string& stats) {
    return send({.slot = 22, .url = endpoint, .text = "G*" + subuserid + "*" + sceneid + "*" + stats, .post = true,
                 .bindata = solution, .parttype = kMp});
}
std::int32_t xyz::savesolution(const std::string& subuserid, const std::string& sceneid, const eng::Bytes& solution) {
    return send({.slot = 22, .url = endpoint, .text = "o*" + subuserid + "*" + sceneid, .post = true,
                 .bindata = solution, .parttype = kMp});
}
// Bytes arrive in data24 with phase 4. A framed message also ends at phase 4 but leaves data24
// empty, so check the data and not the phase alone.
std::int32_t xyz::loadsolution(const std::string& subuserid, const std::string& sceneid) {
    return send({.slot = 24, .startphase = 1, .url = endpoint, .text = "A*" + subuserid + "*" + sceneid,
                 .landing = Landing::Solution});
}
std::int32_t xyz::setsolutionstatus(const std::string& subuserid, const std::string& sceneid,
                                    const std::string& donestatus) {
    return send({.slot = 23, .url = endpoint, .text = "a*" + subuserid + "*" + sceneid + "*" + donestatus});
}
std::int32_t xyz::savesolutionpngsnapshot(const std::string& subuserid, const std::string& lastsceneid,
                                          const eng::Bytes& png) {
    return send({.slot = 42, .startphase = 1, .url = endpoint, .text = "I*" + subuserid + "*" + lastsceneid,
                 .post = true, .bindata = png, .parttype = kOct, .timeout = 600});
}

// --- Sessions ------------------------------------------------------------------------------------------

std::int32_t xyz::createremotesession(const std::string& server, const eng::Bytes& scene) {
    // Command letters have a meaning only per endpoint: "0*" creates a session here, deletes a
    // device at endpoint and lists scenes at endpoint7. The address and the letter must therefore
    // be changed together.
    return send({.slot = 28, .url = endpointmp, .text = "0*" + userid + "*" + server + "*" + xyzcrypt::toHex(scene),
                 .post = true});
}
std::int32_t xyz::conncettoremotesession(const std::string& sessionid, const std::string& alias) {
    if (!nameacceptable(alias)) return refuse(29, 0, Landing::Text);
    return send({.slot = 29, .url = endpointmp, .text = "1*" + sessionid + "*" + alias, .post = true});
}
std::int32_t xyz::updatemasterremotesession(const std::string& sessionid, const std::string& status,
                                            const std::string& masterslot) {
    return send({.slot = 30, .url = endpointmp, .text = "2*" + sessionid + "*" + status + "*" + masterslot,
                 .post = true});
}
std::int32_t xyz::updateclientremotesession(const std::string& sessionid, const std::string& client,
                                            const std::string& status, const std::optional<eng::Bytes>& solution) {
    // The letter tells the service whether a solution comes along. Without one, "4*" is sent and
    // bindata is an empty byte array rather than absent, so the request still has a file part of
    // zero length.
    return send({.slot = 31, .url = endpointmp,
                 .text = (solution ? "3*" : "4*") + sessionid + "*" + client + "*" + status, .post = true,
                 .bindata = solution ? *solution : eng::Bytes{}, .parttype = kMp});
}
std::int32_t xyz::vantormastergetclientprog(const std::string& id, const std::string& client) {
    return send({.slot = 32, .startphase = 1, .url = endpointmp, .text = "5*" + id + "*" + client,
                 .landing = Landing::Solution});
}
std::int32_t xyz::getphaseremotesession(const std::string& sessionid, const std::string& slot) {
    return send({.slot = 35, .startphase = 1, .url = endpointmp, .text = "7*" + sessionid + "*" + slot});
}
std::int32_t xyz::setphaseremotesession(const std::string& sessionid, const std::string& slot, std::int32_t phase) {
    std::string text = "8*" + sessionid + "*" + slot + "*" + std::to_string(phase);
    eng::Log::debug(text);
    return send({.slot = 36, .startphase = 1, .url = endpointmp, .text = text});
}
std::int32_t xyz::setwrtcidremotesession(const std::string& sessionid, const std::string& slot,
                                         const std::string& webrtcid, const std::string& type) {
    // The id is sent as file bytes instead of a text field, so it may contain '*' or line breaks
    // without disturbing the command. getwrtcidremotesession() brings it back as bytes in data38.
    return send({.slot = 37, .startphase = 1, .url = endpointmp, .text = "9*" + sessionid + "*" + slot + "*" + type,
                 .post = true, .bindata = eng::Bytes(webrtcid.begin(), webrtcid.end()), .parttype = kOct});
}
std::int32_t xyz::getwrtcidremotesession(const std::string& sessionid, const std::string& slot,
                                         const std::string& type) {
    return send({.slot = 38, .startphase = 1, .url = endpointmp, .text = "A*" + sessionid + "*" + slot + "*" + type,
                 .landing = Landing::Signal});
}
std::int32_t xyz::allocateclientslot(const std::string& sessionid) {
    return send({.slot = 39, .startphase = 1, .url = endpointmp, .text = "B*" + sessionid});
}
std::int32_t xyz::freeclientslot(const std::string& sessionid, const std::string& slot) {
    return send({.slot = 40, .startphase = 1, .url = endpointmp, .text = "C*" + sessionid + "*" + slot});
}

// Cookies are readable only from a real HttpClient; with any other transport the result is empty,
// just as when the cookie is not set. If several lines match, the last one wins.
std::string xyz::sessioncookie() {
    auto* client = dynamic_cast<eng::net::HttpClient*>(&transport());
    if (!client) return "";
    std::string found;
    // Netscape cookie-file lines: domain, subdomains, path, secure, expiry, name, value (tab-separated).
    for (const std::string& line : client->cookies()) {
        auto f = eng::text::split(line, '\t');
        // The size test comes first because comment or short lines have no sixth and seventh field
        // to read.
        if (f.size() >= 7 && f[5] == "vsid") found = "vsid=" + f[6];
    }
    return found;
}

// --- Sharing -------------------------------------------------------------------------------------------

std::int32_t xyz::getscenelistwithsharingread(const std::string& id, bool getalsoglobal) {
    return send({.slot = 9, .url = endpoint7, .text = (getalsoglobal ? "1*" : "0*") + id, .landing = Landing::Verbatim});
}
std::int32_t xyz::getscenelistwithsharingwrite(const std::string& id, bool getalsoglobal) {
    return send({.slot = 9, .url = endpoint7, .text = (getalsoglobal ? "3*" : "2*") + id, .landing = Landing::Verbatim});
}
std::int32_t xyz::loadscenewithsharingread(const std::string& scenename) {
    const std::string name = lookupname(scenename);
    std::string number;
    // A shared scene is addressed by its number alone, without the user. The write variant below
    // has no such branch and sends the same string as an ordinary scene name.
    if (isSharedSceneId(name, number))
        return send({.slot = 8, .url = endpoint7, .text = "X*" + number, .landing = Landing::SceneLoad});
    if (!nameacceptable(name)) return refuse(8, 0, Landing::SceneLoad);
    return send({.slot = 8, .url = endpoint7, .text = "5*" + userid + "*" + name, .landing = Landing::SceneLoad});
}
std::int32_t xyz::loadscenewithsharingwrite(const std::string& scenename) {
    const std::string name = lookupname(scenename);
    if (!nameacceptable(name)) return refuse(8, 0, Landing::SceneLoad);
    return send({.slot = 8, .url = endpoint7, .text = "6*" + userid + "*" + name, .landing = Landing::SceneLoad});
}
std::int32_t xyz::loadscenefromid(const std::string& id) {
    return send({.slot = 8, .url = endpoint7, .text = "4*" + userid + "*" + id, .landing = Landing::SceneLoad});
}
std::int32_t xyz::getsceneidwithsharingread(const std::string& scenename) {
    const std::string name = lookupname(scenename);
    std::string number;
    if (isSharedSceneId(name, number)) {
        // The number is already in the name, so the slot is filled in the form a service reply
        // would have and no request is made. An older request on this slot must be cancelled
        // first, or its reply would overwrite the answer.
        cancel(33);
        answer33 = "*OKI*" + number;
        phase33 = 3;
        return 0;
    }
    if (!nameacceptable(name)) return refuse(33, 0, Landing::Text);
    return send({.slot = 33, .url = endpoint7, .text = "7*" + userid + "*" + name});
}
std::int32_t xyz::issuesharingtoken(const std::string& kind, const std::string& id, bool write) {
    return send({.slot = 43, .url = endpoint7, .text = "S*" + kind + "*" + id + "*" + (write ? "w" : "r")});
}
std::int32_t xyz::redeemsharingtoken(const std::string& token) {
    if (!nameacceptable(token)) return refuse(44, 0, Landing::Text);
    return send({.slot = 44, .url = endpoint7, .text = "T*" + token});
}

// Treats 10 to 15 digits as milliseconds since the epoch and returns anything else unchanged.
// "1700000000000" becomes 1700000000 seconds, shown as 2023-11-14 22:13 where local time is UTC.
// The upper limit of 15 also keeps stoll from overflowing and throwing.
std::string xyz::listdate(const std::string& s) {
    if (s.size() < 10 || s.size() > 15 || s.find_first_not_of("0123456789") != std::string::npos) return s;
    const std::time_t t = std::time_t(std::stoll(s) / 1000);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return s;
    char buf[32];
    return std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm) ? std::string(buf) : s;
}
