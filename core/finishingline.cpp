/*
 * Records and restores the cards' poses for a run, and packs the line and its cards into network
 * packets. awake hooks both jobs to the events of the msystem above, which then drives everything.
 * Warm-up must come before reset, since reset uses the poses it recorded. For the network,
 * getnetworkpacketlen decides whether a packet is due and getnetworkpacket then stores what it
 * sent, which the next decision compares against. The line travels in world space, the cards in
 * local space.
 */
#include "core/finishingline.h"

#include <cmath>

#include "core/msystem.h"
#include "core/vantormain.h"
#include "engine/core/object.h"
#include "engine/core/reflect.h"
#include "engine/core/world.h"

namespace r = eng::reflect;

namespace {
bool unrecorded(const eng::quat& q) { return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0; }
}  // namespace

// sentonce is not registered, so an object restored from stored fields starts with it false and
// sends its first packet whatever lastsendtick holds.
const r::Type* finishingline::reflectType() const {
    static bool done = false;
    if (!done) {
        done = true;
        r::define<finishingline>("finishingline", r::Kind::Component)
            .base<eng::Component>()
            .component()
            .field("M", &finishingline::M)
            .field("run", &finishingline::run)
            .field("cards", &finishingline::cards)
            .field("cardsposition", &finishingline::cardsposition)
            .field("cardsrotation", &finishingline::cardsrotation)
            .field("lastsendtick", &finishingline::lastsendtick)
            .field("lastv", &finishingline::lastv)
            .field("lastq", &finishingline::lastq)
            .field("lastvcards", &finishingline::lastvcards)
            .field("lastqcards", &finishingline::lastqcards);
    }
    return r::Registry::global().of<finishingline>();
}

void finishingline::awake() {
    auto* m = object().getInParent<msystem>();
    M = m;
    // Without an msystem above, nothing is hooked and the component stays idle.
    if (!m) return;
    m->externwarmupeevent.add([this] { externwarmupeevent(); });
    m->externreset.add([this] { externreset(); });
    m->getnetworkpacketlen.add([this](bool forsending) { return getnetworkpacketlen(forsending); });
    m->getnetworkpacket.add([this] { return getnetworkpacket(); });
    m->receivenetworkpacket.add([this](const eng::Bytes& b) { receivenetworkpacket(b); });
}

std::int32_t finishingline::livecards() const {
    std::int32_t n = 0;
    for (auto& c : cards)
        if (c.get()) ++n;
    return n;
}

void finishingline::externwarmupeevent() {
    // One record per card, sized from the card list (a fifth card gets its own slot).
    cardsposition.resize(cards.size(), eng::vec3(0.0f));
    // New slots start as all zeros, which no real rotation is, so a card missing at warm-up is
    // recognised as unrecorded. Slots that already exist keep their earlier record.
    cardsrotation.resize(cards.size(), eng::quat(0, 0, 0, 0));
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (auto* c = cards[i].get()) {
            cardsposition[i] = c->transform().position();
            cardsrotation[i] = c->transform().rotation();
        }
}

void finishingline::externreset() {
    // Bounded by all three lists, as they can differ in length: before the first warm-up the
    // records are empty and the loop does nothing.
    for (std::size_t i = 0; i < cards.size() && i < cardsrotation.size() && i < cardsposition.size(); ++i) {
        auto* c = cards[i].get();
        if (!c || unrecorded(cardsrotation[i])) continue;  // never recorded: the card stays where it is
        c->transform().setPosition(cardsposition[i]);
        c->transform().setRotation(cardsrotation[i]);
    }
}

// Returns the packet size in bytes, or 0 when there is nothing to send. Asking does not mark
// anything as sent, so it can be called repeatedly before getnetworkpacket.
std::int32_t finishingline::getnetworkpacketlen(bool forsending) {
    // The last-sent lists are indexed by card below and in getnetworkpacket, so they must match
    // the card list first, on the receiving side too.
    if (!cards.empty() && lastvcards.size() != cards.size()) {
        lastvcards.resize(cards.size(), eng::vec3(0.0f));
        lastqcards.resize(cards.size(), eng::quat(1, 0, 0, 0));
    }
    if (forsending && sentonce) {
        std::int32_t now = eng::World::current() ? eng::World::current()->clock().tickMs() : 0;
        // Within the delay an unchanged line is skipped. Once the delay has passed it is sent even
        // if nothing moved, which brings late joiners up to date.
        if (eng::Clock::tickDiff(now, lastsendtick) <= vantormain::networkkeyframedelay) {
            auto& t = object().transform();
            bool same = !vantormain::isdiff(t.position(), lastv) && !vantormain::isdiff(t.rotation(), lastq);
            for (std::size_t i = 0; same && i < cards.size(); ++i)
                if (auto* c = cards[i].get())
                    same = !vantormain::isdiff(c->transform().localPosition(), lastvcards[i]) &&
                           !vantormain::isdiff(c->transform().localRotation(), lastqcards[i]);
            if (same) return 0;
        }
    }
    // 32 is the length field (4), a position (12) and a rotation (16); each live card adds 12 + 16
    // = 28. Four live cards give 144.
    return 32 + 28 * livecards();
}

eng::Bytes finishingline::getnetworkpacket() {
    eng::Bytes b;
    std::int32_t len = getnetworkpacketlen(true);
    if (len == 0) return b;
    vantormain::push(b, len);
    auto& t = object().transform();
    lastv = t.position();
    lastq = t.rotation();
    vantormain::push(b, lastv);
    vantormain::push(b, lastq);
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (auto* c = cards[i].get()) {
            lastvcards[i] = c->transform().localPosition();
            lastqcards[i] = c->transform().localRotation();
            vantormain::push(b, lastvcards[i]);
            vantormain::push(b, lastqcards[i]);
        }
    lastsendtick = eng::World::current() ? eng::World::current()->clock().tickMs() : 0;
    sentonce = true;
    return b;
}

void finishingline::receivenetworkpacket(const eng::Bytes& b) {
    std::int32_t pos = 0, len = 0;
    if (b.size() >= 4) vantormain::pop(b, pos, len);
    // The length must fit both the buffer and our own count of live cards, so a packet from a peer
    // with a different count is dropped whole before any pose changes. A buffer under 4 bytes
    // leaves len at 0 and is dropped too.
    if (len != getnetworkpacketlen(false) || std::size_t(len) != b.size()) return;
    eng::vec3 v;
    eng::quat q;
    vantormain::pop(b, pos, v);
    vantormain::pop(b, pos, q);
    object().transform().setPosition(v);
    object().transform().setRotation(q);
    // Empty entries are skipped just as the sender skips them, so poses are matched by order among
    // live cards, not by index.
    for (auto& card : cards)
        if (auto* c = card.get()) {
            vantormain::pop(b, pos, v);
            vantormain::pop(b, pos, q);
            c->transform().setLocalPosition(v);
            c->transform().setLocalRotation(q);
        }
}
