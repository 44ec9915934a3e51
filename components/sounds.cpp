/*
 * Plays a sine tone through a looping audio source. Blocks, the Python function and startplay set
 * a frequency and start or stop the source; update then rebuilds the clip when the frequency has
 * changed and ends the tone when its time is up. There are two separate deadlines, stoptime for
 * startplay and pleasestop for blocks, both in clock ticks and compared across the 32-bit wrap.
 * The source is made on first need, so callers go through source() rather than the field.
 */
#include "components/sounds.h"

#include <cmath>

#include "blocks/interpretor.h"
#include "components/partvalues.h"
#include "engine/audio/audio.h"
#include "engine/core/world.h"

namespace ps = partscaffold;
namespace pv = partvalues;

// Natural notes only, in rising order, with frequencies rounded to whole Hz. Apply picks a note by
// its place in the table, not by its name: 0 is C2 (65 Hz), 19 is A4 (440 Hz), 42 is C8.
// Reordering the rows would change what programs play.
const std::array<sounds::note, 43>& sounds::notes() {
    static const std::array<note, 43> n = {{
        {"C2", 65},   {"D2", 73},   {"E2", 82},   {"F2", 87},   {"G2", 98},   {"A2", 110},  {"B2", 123},  {"C3", 131},
        {"D3", 147},  {"E3", 165},  {"F3", 175},  {"G3", 196},  {"A3", 220},  {"B3", 247},  {"C4", 262},  {"D4", 294},
        {"E4", 330},  {"F4", 349},  {"G4", 392},  {"A4", 440},  {"B4", 494},  {"C5", 523},  {"D5", 587},  {"E5", 659},
        {"F5", 698},  {"G5", 784},  {"A5", 880},  {"B5", 988},  {"C6", 1047}, {"D6", 1175}, {"E6", 1319}, {"F6", 1397},
        {"G6", 1568}, {"A6", 1760}, {"B6", 1976}, {"C7", 2093}, {"D7", 2349}, {"E7", 2637}, {"F7", 2794}, {"G7", 3136},
        {"A7", 3520}, {"B7", 3951}, {"C8", 4186},
    }};
    return n;
}

const std::vector<std::string>& sounds::savedtypes() {
    static const std::vector<std::string> v = ps::savelist({"eng.MeshFilter", "sounds"});
    return v;
}

const ps::pyfunction& sounds::pyfn() {
    static const ps::pyfunction f{"playfrequency", "(1000)", "(<fréquence (Hz, 0 pour stopper)>)\nParamètre: fréquence",
                                  "(<frequency (Hz, 0 to stop)>)\nArgument: frequency", "(<frequency (Hz, 0 to stop)>)",
                                  "(<frequency (Hz, 0 to stop)>)"};
    return f;
}

std::int32_t sounds::tick() const { return world().clock().tickMs(); }

// The frequency and rate are copied into the clip's callback, so a clip keeps its pitch for life
// and a new frequency needs a new clip. At 11025 samples per second it holds 22050 samples, two
// seconds.
void sounds::makeclip() {
    auto* src = dynamic_cast<eng::AudioSource*>(audioSource.get());
    if (!src) return;
    eng::Ref<sounds> self(this);
    const float f = frequency, rate = sampleRate;
    src->clip = eng::AudioClip::create(
        "MySinusoid", int(2 * sampleRate), 1, int(sampleRate), false,
        [self, f, rate](std::vector<float>& data) {
            for (auto& d : data) {
                // The position carries over from one buffer to the next, which keeps the wave free
                // of jumps at the joins. Once the part is gone the position reads 0 and the sine
                // gives silence.
                const std::int32_t p = self ? self->position : 0;
                d = std::sin((f * 6.2831855f) * float(p) / rate);
                if (self) self->position = p + 1;
            }
        },
        [self](int pos) {
            if (self) self->position = pos;
        });
}

// Returns the assigned source, else adopts one on the object or adds one. The settings and the
// clip are applied only in the second case; an assigned source is returned as it is.
eng::AudioSource* sounds::source() {
    auto* src = dynamic_cast<eng::AudioSource*>(audioSource.get());
    if (src) return src;
    src = object().get<eng::AudioSource>();
    if (!src) src = object().add<eng::AudioSource>();
    // Looping lets a tone last longer than its two-second clip.
    src->loop = true;
    src->playOnAwake = false;
    src->spatialBlend = 1;
    // Must come before makeclip, which reads this field and returns without a clip when it is
    // empty.
    audioSource = src;
    makeclip();
    return src;
}

void sounds::halt() { source()->stop(); }

// Restarts the source, or stops it at frequency 0. The clip may still carry the former pitch at
// this point; update replaces it and resumes playing.
void sounds::startplay() {
    auto* src = source();
    if (frequency != 0) {
        if (src->isPlaying()) src->stop();
        src->play();
    } else {
        src->stop();
    }
    // At tick 5000 with a duration of 200 the stop time is 5200, and update stops the tone at the
    // first tick after it. A negative duration sets no deadline.
    if (duration >= 0) stoptime = tick() + duration;
}

void sounds::update() {
    if (frequency != lastfrequency) {
        if (auto* src = dynamic_cast<eng::AudioSource*>(audioSource.get())) {
            // The source is stopped while its clip is replaced and resumes only if it was playing,
            // so changing the frequency alone never starts a tone.
            const bool playing = src->isPlaying();
            if (playing) src->stop();
            makeclip();
            if (playing) src->play();
        }
        lastfrequency = frequency;
    }
    const std::int32_t now = tick();
    auto* src = dynamic_cast<eng::AudioSource*>(audioSource.get());
    // Setting duration back to -1 disarms the deadline, so the stop happens once.
    if (duration >= 0 && pv::later(now, stoptime)) {
        if (src) src->stop();
        duration = -1;
    }
    if (pleasestop != 0 && pv::later(now, pleasestop)) {
        if (src) src->stop();
        pleasestop = 0;
    }
    ps::linkframe(*this);
}

void sounds::start() {
    props = ps::headrows(object(), false);
    componentstobesaved = savedtypes();
    ps::start(*this);
    auto* m = mbs.get();
    if (!m) return;
    eng::Ref<sounds> self(this);
    // Hooked to both play and stop, so a run also begins in silence.
    auto halt = [self] {
        if (self) self->halt();
    };
    m->_externinitialize.add([] {});
    m->_externrefresh.add([] {});
    m->_externspawned.add([self](std::string& err) -> std::int32_t { return self ? ps::accept(self->object(), err) : 0; });
    // Halting a part without a source creates the source and its clip as a side effect; an
    // existing source is left untouched.
    m->_externcoldstart.add([self, halt] {
        if (self && !self->audioSource) halt();
    });
    m->_externgetprops.add([self] { return self ? self->props : std::vector<::props::prop>{}; });
    m->_externplay.add(halt);
    m->_externstop.add(halt);
}

void sounds::getstartprog(std::string& prelude, const std::string& module) {
    ps::getstartprog(object(), pyfn(), prelude, module);
}

void sounds::linkstub(substub& s) {
    if (!ps::linkonce(*this, s)) return;
    eng::Ref<sounds> self(this);
    // Takes the next free block number and moves the counter on by one. The cycle handler
    // recognises the block by this stored number.
    s.sgetscratchblockandcats.add([self](std::int32_t& blkids, std::string&, std::string& blks) {
        if (!self) return;
        ps::addblock(blks, "regular", std::uint32_t(blkids),
                     ps::tr("Jouer le fréquence") + " {V:1000}" + ps::tr("Hz pendant") + " {V:2}" + ps::tr("secondes") +
                         ps::forname(self->object()));
        self->scratchblockid = blkids;
        blkids += 1;
    });
    s.sexterncycle.add([self](interpretor& in, std::uint32_t id, _iS& piS, std::int32_t& tobe, std::int32_t next,
                              std::int32_t count) {
        if (!self || id != std::uint32_t(self->scratchblockid)) return;
        sounds& p = *self.get();
        p.frequency = float(ps::blockslot(in, piS, count, 1));
        auto* src = p.source();
        if (p.frequency != 0) {
            if (src->isPlaying()) src->stop();
            src->play();
            // The seconds become ticks: 2 gives 2000 ms. The block does not wait for the tone to
            // end: the program goes on at once and update stops the sound later.
            p.pleasestop = p.tick() + pv::truncint(ps::blockslot(in, piS, count, 3) * 1000);
        } else {
            src->stop();
        }
        // A next of -1 leaves tobe as it was.
        if (next != -1) tobe = next;
        if (count >= 0 && std::size_t(count) < piS._iSis.size()) piS._iSis[std::size_t(count)].stat = 0;
    });
    ps::linkpython(s, self, pyfn(), [](sounds&) { return true; });
    ps::linkpose(s, self);
    s.sexternreset.add([self] {
        if (self) self->halt();
    });
}

std::optional<Quenlet::Value> sounds::Apply(const std::string& name, Quenlet::Machine&, Quenlet::Scope*,
                                            Quenlet::Args* positional, Quenlet::Kwargs* named) {
    if (!ps::checkcall(true, _importloaded, fname, name, positional, named, {1, 2}, " expect 1 or 2 arguments"))
        return std::nullopt;
    const std::string text = Quenlet::Language::argtext((*positional)[0]);
    if (text.empty()) Quenlet::typeError(fname + " expect a frequency or a note");
    // A leading digit means a frequency in Hz, and a malformed number gives 0, which stops the
    // tone. Otherwise the first character is dropped and the rest is a table index: "n19" gives
    // 440 Hz. An index outside 0 to 42 returns with the current tone unchanged.
    if (text[0] >= '0' && text[0] <= '9') {
        double f = 0;
        frequency = pv::parsedecimal(text, f) ? float(f) : 0.0f;
    } else {
        const std::int32_t i = pv::intor0(text.substr(1));
        if (i < 0 || i > 42) return std::nullopt;
        frequency = notes()[std::size_t(i)].f;
    }
    // Reset first, so a call with one argument drops the time limit of an earlier call. A second
    // argument that is no integer counts as 0 ms.
    duration = -1;
    if (positional->size() == 2) duration = pv::intor0(Quenlet::Language::argtext((*positional)[1]));
    startplay();
    return std::nullopt;
}

const eng::reflect::Type* sounds::reflectType() const { return eng::reflect::Registry::global().of<sounds>(); }

void sounds::registertypes() {
    auto b = eng::reflect::define<sounds>("sounds", eng::reflect::Kind::Component)
                 .base<eng::Component>()
                 .component()
                 .field("frequency", &sounds::frequency)
                 .field("lastfrequency", &sounds::lastfrequency)
                 .field("duration", &sounds::duration)
                 .field("stoptime", &sounds::stoptime)
                 .field("pleasestop", &sounds::pleasestop)
                 .field("sampleRate", &sounds::sampleRate)
                 .field("position", &sounds::position)
                 .field("audioSource", &sounds::audioSource);
    ps::fields(b);
}
