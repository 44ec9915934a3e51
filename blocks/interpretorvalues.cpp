// Slot values, messages and block-interface calls of the block VM.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <unordered_map>

#include "blocks/devicelink.h"
#include "blocks/interpretor.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace {
std::string numtext(double v) { return eng::text::general(v); }

// The devices of a world and who receives a message to a given name. Every send looks at every device:
// walking the world and reading every name for each send cost more than the rest of a program's cycle.
// The list is found again when the world's components changed (one added to an object that was already
// there included), so a send costs the same in a world of any size; names are read again once per frame
// (a device renamed during a frame receives under its new name from the next one). The lists are by
// device position, and a receiver is kept with its incoming lists: a send reaches them without going
// through the device.
class devicedirectory : public eng::Service {
public:
    explicit devicedirectory(eng::World& w) : w_(w) {}
    // The queues of the devices whose name starts with s, in world order, as a run. The run stays valid
    // while generation() stays the same (a later refresh() may end it). A target with one receiver is that
    // device's own entry: devices sending to themselves or to their neighbours in world order read
    // neighbouring entries.
    const messagequeue* lookup(const std::string& s) {
        auto it = receivers_.find(s);
        if (it != receivers_.end()) return run(it->second);
        target& r = receivers_[s];
        // The names starting with s are one run of the names in byte order: each device sending to its
        // own name looked at every name once for each device after every change of the world.
        if (sorted_ != generation_) {
            byname_.resize(names_.size());
            for (std::size_t k = 0; k < names_.size(); ++k) byname_[k] = k;
            std::sort(byname_.begin(), byname_.end(),
                      [&](std::size_t a, std::size_t b) { return names_[a] < names_[b]; });
            sorted_ = generation_;
        }
        auto k = std::lower_bound(byname_.begin(), byname_.end(), s,
                                  [&](std::size_t a, const std::string& t) { return names_[a] < t; });
        std::vector<std::size_t> found;
        for (; k != byname_.end() && interpretor::isnamematch(names_[*k], s); ++k) found.push_back(*k);
        std::sort(found.begin(), found.end());  // world order
        if (found.size() == 1 && !s.empty()) {
            r.device = found[0];
            return run(r);
        }
        r.many.reserve(std::max<std::size_t>(found.size(), 1));
        for (std::size_t f : found) {
            r.many.push_back(queues_[f]);
            r.many.back().last = false;
            r.many.back().notsender = s.empty();
        }
        if (found.empty()) r.many.emplace_back();
        r.many.back().last = true;
        return run(r);
    }
    void componentDestroyed(eng::Component&) override { valid_ = false; }
    std::uint64_t generation() const { return generation_; }
    // True while the runs of generation g stand: no component went or came and no name changed since.
    bool standing(std::uint64_t g) const {
        return valid_ && version_ == w_.componentsVersion() && g == generation_;
    }

    void refresh() {
        const std::uint64_t version = w_.componentsVersion();
        const std::int64_t frame = w_.clock().frameCount();
        if (!valid_ || version != version_) {
            rebuild();
            version_ = version;
            frame_ = frame;
            return;
        }
        if (frame == frame_) return;
        frame_ = frame;
        // A name is compared where it lives, with the names as last read packed one after another: copying
        // every name each frame cost more than a quiet device's cycle.
        bool renamed = false;
        const char* packed = packed_.data();
        for (std::size_t k = 0; k < watch_.size(); ++k) {
            // Each name lies in its own device: the ones a few places on are fetched while this one is read.
            if (k + nameahead < watch_.size()) __builtin_prefetch(watch_[k + nameahead].ref);
            const watched& w = watch_[k];
            if (w.ref) {
                if (w.ref->size() == w.size && std::memcmp(w.ref->data(), packed + w.at, w.size) == 0) continue;
                names_[k] = *w.ref;
                renamed = true;
            } else if (std::string n = queues_[k].device->displayname(); n != names_[k]) {
                names_[k] = std::move(n);
                renamed = true;
            }
        }
        if (renamed) {
            pack();
            changed();
        }
    }

private:
    // The devices as they stand. A new generation only when a device, its lists or a name differ, or a
    // component went (an address may come back as another device).
    void rebuild() {
        const std::vector<blockdevice*> devices = devicelink::all(w_);
        bool same = valid_ && devices.size() == queues_.size();
        if (same)
            for (std::size_t k = 0; k < devices.size() && same; ++k) {
                blockdevice* d = devices[k];
                const messagequeue& q = queues_[k];
                const std::string* ref = watch_[k].ref;
                same = q.device == d && q.datas == &d->msgdatas() && q.froms == &d->msgfrom() &&
                       ref == d->nameref() && (ref ? *ref : d->displayname()) == names_[k];
            }
        valid_ = true;
        if (same) return;
        queues_.clear();
        watch_.clear();
        names_.clear();
        for (blockdevice* d : devices) {
            queues_.push_back({d, &d->msgdatas(), &d->msgfrom()});
            const std::string* ref = d->nameref();
            watch_.push_back({ref, 0, 0});
            names_.push_back(ref ? *ref : d->displayname());
        }
        pack();
        changed();
    }
    void pack() {
        packed_.clear();
        for (std::size_t k = 0; k < names_.size(); ++k) {
            watch_[k].at = std::uint32_t(packed_.size());
            watch_[k].size = std::uint32_t(names_[k].size());
            packed_ += names_[k];
        }
    }
    void changed() {
        receivers_.clear();
        ++generation_;
    }
    // The receivers of a target: one device's entry, else a run of their own (neither moves while the
    // generation stands: entries of the map stay where they are).
    struct target {
        std::size_t device = std::size_t(-1);
        std::vector<messagequeue> many;
    };
    const messagequeue* run(const target& r) const {
        return r.device != std::size_t(-1) ? &queues_[r.device] : r.many.data();
    }

    static constexpr std::size_t nameahead = 8;
    eng::World& w_;
    // By position in world order: each device with its lists, where its name lives (and where its name
    // as last read lies in packed_), and that name.
    struct watched {
        const std::string* ref;
        std::uint32_t at, size;
    };
    std::vector<messagequeue> queues_;
    std::vector<watched> watch_;
    std::string packed_;
    std::vector<std::string> names_;
    std::vector<std::size_t> byname_;  // positions, by name, sorted at generation sorted_
    std::uint64_t sorted_ = std::uint64_t(-1);
    // By target, for the names as they stand.
    std::unordered_map<std::string, target> receivers_;
    std::uint64_t version_ = 0;
    std::int64_t frame_ = -1;
    std::uint64_t generation_ = 0;
    bool valid_ = false;
};
}  // namespace

// --- Small helpers -----------------------------------------------------------------------------------------

std::vector<std::string> interpretor::parse(const std::string& str, char sep) {
    std::vector<std::string> out;
    for (std::string& p : eng::text::split(str, sep))
        if (!p.empty()) out.push_back(std::move(p));
    return out;
}

bool interpretor::isnum(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; });
}

double interpretor::todouble(const std::string& s) {
    std::string t = s;
    std::size_t c = t.find(',');
    if (c != std::string::npos) t[c] = '.';
    auto v = eng::text::parseDouble(t);
    return v ? *v : 0.0;
}

bool interpretor::readsasnumber(const std::string& s) {
    if (eng::text::parseDouble(s)) return true;
    // The "," format: a comma is the decimal separator and a point is not accepted.
    if (s.find('.') != std::string::npos) return false;
    std::size_t c = s.find(',');
    if (c == std::string::npos || s.find(',', c + 1) != std::string::npos) return false;
    std::string t = s;
    t[c] = '.';
    return eng::text::parseDouble(t).has_value();
}

std::string interpretor::randomstring() {
    static const char* chars = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 16; ++i) s.push_back(chars[rnd.range(0, 36)]);
    return s;
}

double interpretor::getobjectsproperty(int prop) {
    eng::Transform& t = object().transform();
    if (prop >= 0 && prop <= 2) return double(t.position()[prop]) / 10.0;
    if (prop >= 3 && prop <= 5) {
        double a = std::fmod(double(t.eulerAngles()[prop - 3]), 360.0);
        if (a < 0) a += 360.0;
        // Angles a hair below 360 after the conversion read as 0, as a turn of 0 does.
        if (a > 359.9995) a = 0;
        return a;
    }
    return 0;
}

// --- Messages ----------------------------------------------------------------------------------------------

bool interpretor::isnamematch(const std::string& s, const std::string& model) {
    return s.size() >= model.size() && s.compare(0, model.size(), model) == 0;
}

void interpretor::sendto(const std::string& data, const std::string& s, const std::string* key) {
    blockdevice* me = dev();
    if (!directory_) directory_ = &world().service<devicedirectory>();  // an object never changes world
    auto& dir = *static_cast<devicedirectory*>(directory_);
    dir.refresh();
    // A block sends to the same target cycle after cycle: its receivers are looked up again only when the
    // target or the directory's lists changed. A literal target is known by its place in the form.
    if (!receivers_ || receiversgen_ != dir.generation() || !key || key != receiverskey_) {
        if (!receivers_ || receiversgen_ != dir.generation() || receiversfor_ != s) {
            receivers_ = dir.lookup(s);
            receiversgen_ = dir.generation();
            receiversfor_ = s;
        }
        receiverskey_ = key;
    }
    // The sender's name as it stands at the send.
    std::string made;
    const std::string* from = &made;
    if (me) {
        if (const std::string* r = me->nameref())
            from = r;
        else
            made = me->displayname();
    }
    // An empty target reaches every other device.
    for (const messagequeue* q = receivers_;; ++q) {
        if (q->device && !(q->notsender && q->device == me) && std::int32_t(q->datas->size()) < maxmsgqueue) {
            q->datas->push_back(data);
            q->froms->push_back(*from);
        }
        if (q->last) break;
    }
}

const messagequeue* interpretor::standingreceivers() const {
    if (!receivers_ || !directory_) return nullptr;
    return static_cast<const devicedirectory*>(directory_)->standing(receiversgen_) ? receivers_ : nullptr;
}

std::int32_t interpretor::getnbmsgin(const std::string& s) {
    blockdevice* me = dev();
    if (!me) return 0;
    std::int32_t n = 0;
    for (const std::string& f : me->msgfrom())
        if (isnamematch(f, s)) ++n;
    return n;
}

std::string interpretor::getmsgin(const std::string& s) {
    blockdevice* me = dev();
    if (!me) return "$no msg$";
    auto& datas = me->msgdatas();
    auto& froms = me->msgfrom();
    // A queue: the oldest matching message is read and only that one leaves, so none is lost unread and
    // the count block tells how many wait.
    for (std::size_t k = 0; k < froms.size() && k < datas.size(); ++k)
        if (isnamematch(froms[k], s)) {
            std::string d = datas[k];
            if (!donterasemsg) {
                datas.erase(datas.begin() + std::ptrdiff_t(k));
                froms.erase(froms.begin() + std::ptrdiff_t(k));
            }
            return d;
        }
    return "$no msg$";
}

// --- Block-interface calls ----------------------------------------------------------------------------------

std::string interpretor::interfacearg(const compiledprogram& cp, _iS& piS, const cslot& s) {
    if (const std::int32_t option = cp.info(s).option; option != -1) return numtext(option);
    if (s.k == cslot::kind::literal) return cp.textof(s).empty() ? numtext(s.num) : cp.textof(s);
    // Each plugged block is evaluated once: a received message is read once and an interface value block
    // runs its program once per call.
    if (blockid::isinterface(s.id) && !_pythonprogs.empty()) {
        if (s.bvalue) return numtext(number(cp, piS, s));
        callinterface(cp, piS, std::uint32_t(cp.info(s).child), callform::value);
        const std::string& r = blockgvarp()["result"];
        return r.empty() ? "0" : r;
    }
    if (s.id == blockid::msgdata || s.k == cslot::kind::variable) {
        std::string t = text(cp, piS, s, false);
        return t.empty() ? "0" : t;
    }
    if (istext(cp, piS, s)) return text(cp, piS, s, false);
    return numtext(number(cp, piS, s));
}

bool interpretor::callinterface(const compiledprogram& cp, _iS& piS, std::uint32_t pos, callform form) {
    if (_pythonprogs.empty() || !IPY || pos >= cp.count || pos >= piS._iSis.size()) return false;
    callout();
    // Arguments first: a plugged interface block runs its own call and would overwrite the keys.
    std::vector<std::string> args;
    const cblock& cb = cp.blocks()[pos];
    for (std::uint32_t p = 0; p < cb.parts; ++p) args.push_back(interfacearg(cp, piS, cp.slot(pos, p)));
    if (pos >= piS._iSis.size()) return false;
    const std::string name = piS._iSis[pos].name;
    auto& g = blockgvarp();
    g["mode"] = std::to_string(cb.id - blockid::interfacefirst);
    g["curtime"] = numtext(tick() / 1000.0);
    if (form == callform::regular)
        g["gotonext"] = "1";
    else
        g["result"] = "0";
    for (std::size_t p = 0; p < args.size(); ++p) g["arg" + std::to_string(p + 1)] = args[p];
    static const char* owners[] = {"regularblock of ", "valblock of ", "bvalblock of ", "strvalblock of "};
    if (form == callform::text)
        for (const auto& k : interfacekeys) k(object(), g, false);
    IPY->setprog(_pythonprogs[0]);
    if (IPY->pythonprepare2(owners[int(form)] + name) == 0) {
        std::int64_t steps = 0;
        while (IPY->pythonstep())
            if (++steps >= maxinterfacesteps) {
                eng::Log::error("block interface program stopped after " + std::to_string(steps) +
                                " statements: " + name);
                break;
            }
    }
    if (form == callform::text)
        for (const auto& k : interfacekeys) k(object(), g, true);
    if (form == callform::regular) IPY->setprog("");
    return true;
}
